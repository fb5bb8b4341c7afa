#include <unistd.h>

#include <cstdio>

#include "cli/cli_options.h"
#include "cli/cli_run.h"

int main(int argc, char** argv) {
    int code = 0;
    const auto options = morvick::cli::parseCli(argc, argv, code);
    if (!options) return code;
    const bool live = !options->quiet && ::isatty(STDERR_FILENO);
    return morvick::cli::runCli(*options, stdout, stderr, live);
}
