#include <cstdio>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    int code = 0;
    const auto options = morvick::cli::parseCli(argc, argv, code);
    if (!options) return code;
    const bool live = !options->quiet && morvick::platform::isTerminal(stderr);
    return morvick::cli::runCli(*options, stdout, stderr, live);
}
