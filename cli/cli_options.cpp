#include "cli/cli_options.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "morvick_version.h"
#include "cli/fleet_options.h"
#include "cli/same_file.h"
#include "cli/start_wait.h"
#include "cli/usage_checks.h"
#include "platform/file_access.h"
#include "worker/reader_figures.h"
#include "platform/tick.h"

namespace morvick::cli {

std::optional<CliOptions> parseCli(int argc, char** argv, int& exitCode) {
    CliOptions o;
    bool noRecurse = false;
    std::string threadsText = "1";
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
    app.add_flag("-x,--one-file-system", o.oneFileSystem,
                 "Do not descend into directories on another device than DIRECTORY");
    app.add_flag("--json", o.json, "Print the results as one JSON object");
    app.add_flag("--quiet", o.quiet, "No live progress line on stderr");
    CLI::Option* files = app.add_option("--files", o.filesPath,
                   "Write one CSV row per file read (path, size, bytes read, ns, bytes per second, error, reader)")
        ->type_name("FILE.csv");
    CLI::Option* timeline = app.add_option("--timeline", o.timelinePath,
                   "Write one CSV row per refresh of the test (elapsed ms, bytes, files, failures)")
        ->type_name("FILE.csv");
    app.add_option("-j,--threads", threadsText,
                   "How many readers share the survey and the read test, 1 to " +
                       std::to_string(kMaxReaders) + " (default 1)")
        ->type_name("N");
    app.add_flag("--history", o.history, "Append the run to the history file that the window lists");
    std::string shardText;
    CLI::Option* shard = app.add_option("--shard", shardText,
                   "Take only shard I of N: the files whose path under DIRECTORY hashes (FNV-1a 64) to I modulo N")
        ->type_name("I/N");
    std::string runId;
    CLI::Option* runIdOption = app.add_option("--run-id", runId,
                   "Name the run in the report, so that the reports of a fleet's hosts can be told to belong together "
                   "(1 to 64 bytes of printable ASCII)")
        ->type_name("ID");
    std::string startAt;
    CLI::Option* startAtOption = app.add_option("--start-at", startAt,
                   "Survey at once, then begin the read test at TIME by the system clock (ISO 8601 with an offset "
                   "or Z, or @SECONDS since 1970; at most 24 hours ahead)")
        ->type_name("TIME");
    app.add_option("DIRECTORY", o.directory, "Where the walk starts (default: the current directory)");
    app.footer("Each directory or file that cannot be listed, stat'ed, opened, read or evicted is named on\n"
               "stderr as it happens, and counted in the report.\n"
               "Exit status: 0 for a clean run; 1 when anything failed, the run stopped on an error, or a\n"
               "log or the history line could not be written; 2 for a usage error, a start directory that\n"
               "cannot be opened or a --files or --timeline file that cannot be made; 130 when interrupted.\n"
               "\n"
               "morvick-cli merge [--json] REPORT.json... makes one report of a fleet's hosts' --json reports\n"
               "(see morvick-cli merge --help); a directory named \"merge\" is measured as ./merge.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        exitCode = app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
        return std::nullopt;
    }
    if (const std::string e = readersFromText(threadsText, o.readers); !e.empty()) {
        std::cerr << "morvick-cli: " << e << "\n";
        exitCode = 2;
        return std::nullopt;
    }
    if (const std::string e = usageProblem(o, files->count() > 0, timeline->count() > 0); !e.empty()) {
        std::cerr << "morvick-cli: " << e << "\n";
        exitCode = 2;
        return std::nullopt;
    }
    if (shard->count() > 0) {
        if (const std::string e = parseShard(shardText, &o.shard); !e.empty()) {
            std::cerr << "morvick-cli: " << e << "\n";
            exitCode = 2;
            return std::nullopt;
        }
    }
    if (runIdOption->count() > 0) {
        if (const std::string e = checkRunId(runId); !e.empty()) {
            std::cerr << "morvick-cli: " << e << "\n";
            exitCode = 2;
            return std::nullopt;
        }
        o.runId = runId;
    }
    if (startAtOption->count() > 0) {
        std::string why;
        o.startAtMs = parseStartAt(startAt, platform::systemClockMs(), &why);
        if (!o.startAtMs) {
            std::cerr << "morvick-cli: " << why << "\n";
            exitCode = 2;
            return std::nullopt;
        }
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
    // Both would truncate the one file and then write into it at once.
    if (!o.filesPath.empty() && !o.timelinePath.empty() && sameFile(o.filesPath, o.timelinePath)) {
        std::cerr << "morvick-cli: --files and --timeline name the same file\n";
        exitCode = 2;
        return std::nullopt;
    }
    o.recursive = !noRecurse;
    exitCode = 0;
    return o;
}

}  // namespace morvick::cli
