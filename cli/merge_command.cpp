/*
 * Runs the merge subcommand. It parses the report paths with CLI11 and reads each file whole. Each
 * file becomes one host report, and mergeFleet combines them. The fleet report is then printed as
 * text or JSON. A file that cannot be read or is damaged still takes part and is named on err.
 * Only a refused merge stops before printing.
 */
#include "cli/merge_command.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "cli/usage_errors.h"
#include "display/fleet_json.h"
#include "display/json_text.h"
#include "display/fleet_merge.h"
#include "display/fleet_text.h"
#include "platform/data_file.h"
#include "platform/file_access.h"
#include "text/utf8.h"

namespace morvick::cli {

int runMerge(int argc, char** argv, std::FILE* out, std::FILE* err) {
    bool json = false;
    std::vector<std::string> paths;
    CLI::App app{helpWrapped("Merges the --json reports of the hosts of one run (each with its --shard I/N) into "
                             "one report of the fleet: all bytes over the span from the earliest start to the "
                             "latest end, the window in which every host was reading, the start skew, the "
                             "stragglers, one row per host, and every failure with its host.",
                             79),
                 "morvick-cli merge"};
    app.get_formatter()->column_width(kHelpColumn);
    app.add_flag("--json", json, "Print the merged report as one JSON object");
    app.add_option("REPORT.json", paths, "The hosts' reports (morvick-cli --json output), one file each")
        ->required();
    app.footer(helpWrapped("Exit status: 0 for a clean merge; 1 when the merged report is partial (a report "
                           "that is damaged, interrupted or stopped on an error) or has failures; 2 for a usage "
                           "error or reports that are not of one run (another run id, masks, recursion, read "
                           "size, cache mode or shard count, or a shard repeated or missing).",
                           79));
    // Wraps every option's description once all options have been added; an option added after
    // this line would keep its text unwrapped.
    for (CLI::Option* option : app.get_options()) option->description(helpWrapped(option->get_description()));
    std::ostringstream helpOut, helpErr;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = reportParseError(app, e, "morvick-cli merge", helpOut, helpErr);
        std::fputs(helpOut.str().c_str(), out);
        std::fputs(helpErr.str().c_str(), err);
        return code;
    }
    std::vector<HostReportFile> files;
    for (const std::string& p : paths) {
        std::string text;
        int error = 0;
        // A file that cannot be read, or is over kMaxReportFileBytes, is not dropped: it enters
        // the merge with only its name and its problem.
        if (!platform::readWholeFile(p, text, &error, kMaxReportFileBytes)) {
            HostReportFile f;
            f.file = p;
            f.problem = error == platform::kFileTooLarge
                            ? std::string("larger than the ") + kMaxReportFileText + " a report may hold"
                            : platform::errorText(error);
            files.push_back(std::move(f));
            continue;
        }
        files.push_back(hostReportFromText(p, text));
    }
    const FleetMerge merge = mergeFleet(files);
    if (!merge.report) {
        std::fputs(fleetRefusalText(merge.refusals, "morvick-cli merge").c_str(), err);
        return 2;
    }
    const FleetReport& fleet = *merge.report;
    for (const FleetHost& h : fleet.hosts)
        if (h.damaged)
            std::fprintf(err, "morvick-cli merge: %s: %s\n", printableText(h.file).c_str(),
                         printableText(h.problem).c_str());
    const std::string report = json ? fleetJsonReport(fleet) : fleetTextReport(fleet);
    // errno is cleared so that a nonzero value after the write can be named as its cause; zero
    // falls back to the words "write error".
    errno = 0;
    std::fputs(report.c_str(), out);
    // Buffered output may fail only when flushed, so the flush is checked as well as the error
    // flag; an unwritten report exits 1 even after a clean merge.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        const int cause = errno;
        std::fprintf(err, "morvick-cli merge: cannot write the merged report: %s\n",
                     cause ? platform::errorText(cause).c_str() : "write error");
        return 1;
    }
    // Exit 1 marks a printed report that is partial or lists failures; 2 belongs only to the
    // refusals and usage errors returned above.
    return fleet.partial || fleet.failures > 0 ? 1 : 0;
}

}  // namespace morvick::cli
