/*
 * Turns the command line into CliOptions or into an exit code. It builds a CLI11 parser whose
 * options write straight into a local CliOptions or into local texts, parses, and then checks each
 * text with its own parser in a fixed order. The first check that fails prints one line on stderr,
 * sets exitCode to 2 and ends the parse. Help, version and CLI11's own errors take their code from
 * reportParseError. Only a command line that passes every check gets the options back, with
 * exitCode 0.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <iostream>

#include "morvick_version.h"
#include "cli/fleet_options.h"
#include "cli/same_file.h"
#include "cli/start_wait.h"
#include "cli/usage_checks.h"
#include "cli/usage_errors.h"
#include "platform/file_access.h"
#include "platform/host_info.h"
#include "worker/reader_figures.h"
#include "platform/tick.h"

namespace morvick::cli {

// The checks run in this order: extras, threads, general usage, shard, run id, start time, time
// limit, empty directory, --cold support, same log file. Only the first failure is reported, so
// "-j 0 --run-id ''" names the thread count alone.
std::optional<CliOptions> parseCli(int argc, char** argv, int& exitCode) {
    CliOptions o;
    // Kept apart and turned around only at the end, since CliOptions holds the positive sense,
    // recursive.
    bool noRecurse = false;
    // Read as text so that readersFromText can check the range 1 to kMaxReaders with its own
    // message; "1" is what it parses when -j is not given.
    std::string threadsText = "1";
    CLI::App app{helpWrapped("Measures how fast the files under DIRECTORY can be read: surveys the tree, "
                             "then reads every matching file whole and times each one.",
                             79),
                 "morvick-cli"};
    app.get_formatter()->column_width(kHelpColumn);
    // Left over arguments come whole, to be named in our own words.
    app.allow_extras();
    // The revision tells two builds of one release apart; a build outside a
    // git checkout has none and prints the release alone.
    const std::string revision = MORVICK_REVISION;
    // Prints "morvick-cli <release>", with " (<revision>)" added only when the build recorded a
    // revision.
    app.set_version_flag("-V,--version", std::string("morvick-cli ") + MORVICK_VERSION +
                                          (revision.empty() ? "" : " (" + revision + ")"));
    app.add_option("--mask", o.maskText,
                   "File name patterns, separated by spaces or \";\" (default \"*.*\")");
    app.add_flag("--no-recurse", noRecurse, "Do not descend into subdirectories");
    app.add_flag("--cold", o.cold, "Evict each file's pages from the cache before reading it");
    app.add_flag("-x,--one-file-system", o.oneFileSystem,
                 "Do not descend into directories on another device than DIRECTORY");
    app.add_flag("-P,--no-follow", o.noFollow,
                 "Do not follow links to directories outside DIRECTORY (find -P)");
    app.add_flag("--json", o.json, "Print the results as one JSON object");
    app.add_flag("-q,--quiet", o.quiet, "No live progress line on stderr");
    // The Option pointers are kept so that count() can tell whether --files or --timeline was
    // given at all, apart from the path it left, which may be empty.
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
    // Taken as text because it is either the literal "auto" or I/N, and the two are parsed by
    // different functions below.
    CLI::Option* shard = app.add_option("--shard", shardText,
                   "Take only shard I of N: the files whose path under DIRECTORY hashes (FNV-1a 64) to I modulo N; "
                   "auto takes I and N from the launcher (Slurm, MPI, a Kubernetes Indexed Job, MORVICK_SHARD_HOSTS)")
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
    std::string maxTime;
    CLI::Option* maxTimeOption = app.add_option("--max-time", maxTime,
                   "End the run, survey included, after DURATION (90s, 5m, 1h) and report what was read")
        ->type_name("DURATION");
    app.add_option("DIRECTORY", o.directory, "Where the walk starts (default: the current directory)");
    app.footer(helpWrapped(
        "Each directory or file that cannot be listed, stat'ed, opened, read or evicted is named on "
        "stderr as it happens, and counted in the report.\n"
        "Exit status: 0 for a clean run or one stopped by --max-time; 1 when anything failed, the run "
        "stopped on an error, or a log or the history line could not be written; 2 for a usage error, a "
        "start directory that cannot be opened or a --files or --timeline file that cannot be made; 130 "
        "when interrupted.\n\n"
        "morvick-cli merge [--json] REPORT.json... makes one report of a fleet's hosts' --json reports "
        "(see morvick-cli merge --help); a directory named \"merge\" is measured as ./merge.\n"
        "morvick-cli compare OLD.json NEW.json compares two saved runs, with a gate for CI (see "
        "morvick-cli compare --help); a directory named \"compare\" is measured as ./compare.",
        79));
    // Rewraps every description after the last option is added, so the version flag's text is
    // rewrapped too.
    for (CLI::Option* option : app.get_options()) option->description(helpWrapped(option->get_description()));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        exitCode = reportParseError(app, e, "morvick-cli", std::cout, std::cerr);
        return std::nullopt;
    }
    if (const std::string e = extrasText(app.remaining(), "DIRECTORY"); !e.empty()) {
        exitCode = reportUsageError(e, "morvick-cli", std::cerr);
        return std::nullopt;
    }
    // Turns the -j text into o.readers; a non-empty return is the message.
    if (const std::string e = readersFromText(threadsText, o.readers); !e.empty()) {
        std::cerr << "morvick-cli: " << e << "\n";
        exitCode = 2;
        return std::nullopt;
    }
    // usageProblem is also told whether --files and --timeline were given, which their paths alone
    // cannot show.
    if (const std::string e = usageProblem(o, files->count() > 0, timeline->count() > 0); !e.empty()) {
        std::cerr << "morvick-cli: " << e << "\n";
        exitCode = 2;
        return std::nullopt;
    }
    if (shard->count() > 0 && shardText == "auto") {
        std::string from;
        // getenv gives null for an unset variable. The lambda turns that into nullopt, so a
        // variable that is set but empty still arrives as an empty string.
        const EnvLookup env = [](const char* name) -> std::optional<std::string> {
            const char* v = std::getenv(name);
            return v ? std::optional<std::string>(v) : std::nullopt;
        };
        // Fills o.shard from the launcher's variables and the host name, and names in `from` the
        // variables it used.
        if (const std::string e = shardFromLauncher(env, platform::hostName(), &o.shard, &from); !e.empty()) {
            std::cerr << "morvick-cli: " << e << "\n";
            exitCode = 2;
            return std::nullopt;
        }
        // Set only on this path, so shardFrom stays nullopt for an explicit I/N or no --shard.
        o.shardFrom = from;
    } else if (shard->count() > 0) {
        if (const std::string e = parseShard(shardText, &o.shard); !e.empty()) {
            std::cerr << "morvick-cli: " << e << "\n";
            exitCode = 2;
            return std::nullopt;
        }
    }
    // runId stays nullopt unless it was given and passed checkRunId; a given but empty text
    // reaches the check and is not skipped.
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
        // The current system clock is passed in so that the parser can judge a time against now,
        // for example the 24-hour bound. A nullopt result means the text was refused, and `why`
        // holds the reason.
        o.startAtMs = parseStartAt(startAt, platform::systemClockMs(), &why);
        if (!o.startAtMs) {
            std::cerr << "morvick-cli: " << why << "\n";
            exitCode = 2;
            return std::nullopt;
        }
    }
    if (maxTimeOption->count() > 0) {
        std::int64_t ms = 0;
        // On success, ms holds the limit in milliseconds; runCli counts it from the start of the
        // survey.
        if (const std::string e = durationFromText(maxTime, ms); !e.empty()) {
            std::cerr << "morvick-cli: " << e << "\n";
            exitCode = 2;
            return std::nullopt;
        }
        o.maxTimeMs = ms;
    }
    // An empty name would otherwise end up as the current directory, which
    // is not what was asked for.
    if (o.directory.empty()) {
        std::cerr << "morvick-cli: DIRECTORY: an empty name names no directory\n";
        exitCode = 2;
        return std::nullopt;
    }
    // Asked only when --cold was given, so a system without eviction still runs warm reads.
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
    // Written last, so the returned options are complete only on this path.
    o.recursive = !noRecurse;
    exitCode = 0;
    return o;
}

}  // namespace morvick::cli
