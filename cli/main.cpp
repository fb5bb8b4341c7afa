#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "cli/interrupt.h"
#include "cli/merge_command.h"
#include "cli/compare_command.h"
#include "platform/command_line.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = morvick::platform::commandLineArguments(argc, argv);
    std::vector<char*> utf8Argv;
    for (std::string& a : args) utf8Argv.push_back(a.data());
    utf8Argv.push_back(nullptr);
    // The subcommand only as the first word, so that a DIRECTORY after an
    // option is never taken for it; a directory named "merge" is "./merge".
    // A merge only reads files and measures nothing: Ctrl-C simply ends it.
    if (args.size() >= 2 && args[1] == "merge")
        return morvick::cli::runMerge(static_cast<int>(args.size()) - 1, utf8Argv.data() + 1, stdout, stderr);
    // The same for "compare": a directory of that name is "./compare".
    if (args.size() >= 2 && args[1] == "compare")
        return morvick::cli::runCompare(static_cast<int>(args.size()) - 1, utf8Argv.data() + 1, stdout, stderr);
    // First of all for a run: a Ctrl-C or a `timeout` from here on gets the
    // partial result, never a silent end.
    morvick::cli::installInterruptHandler();

    int code = 0;
    const auto options = morvick::cli::parseCli(static_cast<int>(args.size()), utf8Argv.data(), code);
    if (!options) return code;
    const bool live = !options->quiet && morvick::platform::isTerminal(stderr);
    return morvick::cli::runCli(*options, stdout, stderr, live);
}
