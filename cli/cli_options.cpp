#include "cli/cli_options.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "morvick_version.h"
#include "platform/file_access.h"

namespace morvick::cli {

std::optional<CliOptions> parseCli(int argc, char** argv, int& exitCode) {
    CliOptions o;
    bool noRecurse = false;
    CLI::App app{"Measures how fast the files under DIRECTORY can be read: surveys the tree, "
                 "then reads every matching file whole and times each one.",
                 "morvick-cli"};
    // The revision tells two builds of one release apart; a build outside a
    // git checkout has none and prints the release alone.
    const std::string revision = MORVICK_REVISION;
    app.set_version_flag("--version", std::string("morvick-cli ") + MORVICK_VERSION +
                                          (revision.empty() ? "" : " (" + revision + ")"));
    app.add_option("--mask", o.maskText,
                   "File name patterns, separated by spaces or \";\" (default \"*.*\")");
    app.add_flag("--no-recurse", noRecurse, "Do not descend into subdirectories");
    app.add_flag("--cold", o.cold, "Evict each file's pages from the cache before reading it");
    app.add_flag("--json", o.json, "Print the results as one JSON object");
    app.add_flag("--quiet", o.quiet, "No live progress line on stderr");
    app.add_option("DIRECTORY", o.directory, "Where the walk starts (default: the current directory)");
    app.footer("Each directory or file that cannot be listed, stat'ed, opened, read or evicted is named on\n"
               "stderr as it happens, and counted in the report.\n"
               "Exit status: 0 for a clean run; 1 when anything failed or the run stopped on an error;\n"
               "2 for a usage error or a start directory that cannot be opened; 130 when interrupted.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        exitCode = app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
        return std::nullopt;
    }
    // An empty name would otherwise end up as the current directory, which
    // is not what was asked for.
    if (o.directory.empty()) {
        std::cerr << "morvick-cli: DIRECTORY: an empty name names no directory\n";
        exitCode = 2;
        return std::nullopt;
    }
    if (o.cold && !platform::canDropCachedPages()) {
        std::cerr << "morvick-cli: --cold: this system cannot evict a file's pages from its cache\n";
        exitCode = 2;
        return std::nullopt;
    }
    o.recursive = !noRecurse;
    exitCode = 0;
    return o;
}

}  // namespace morvick::cli
