/*
 * Implements "morvick-cli compare". It splits argv at the first "--" into the words CLI11 parses
 * and the new side's files, then parses the flags and the --fail-if conditions. It reads every
 * report with readCompareInput and refuses sets that measured different things unless --force is
 * given. Finally it builds the Comparison, checks the gate and prints one of three formats. Usage
 * errors, unreadable reports and refused differences return 2 before anything is written on out.
 * Gate failures and write failures give 1, after the report.
 */
#include "cli/compare_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "display/compare_gate.h"
#include "display/compare_text.h"
#include "platform/file_access.h"
#include "text/utf8.h"

namespace morvick::cli {
namespace {

constexpr const char* kName = "morvick-cli compare";

// Lists each measure's key, label and unit, taking them from runMeasures on an empty JSON object,
// so no figures are needed.
std::string measuresHelp() {
    std::string out = "Measures (each the median of its side's runs; the names --fail-if takes):\n";
    for (const ComparedMeasure& m : runMeasures(nlohmann::json::object(), true)) {
        std::string key = m.key;
        // Pads the key to 14 columns with at least one space after it: "speed" becomes 14
        // characters, and a 20-character key becomes 21. With the two leading spaces, labels start
        // at column 16.
        key.resize(std::max<std::size_t>(key.size() + 1, 14), ' ');
        std::string how = m.unit;
        if (m.better != ComparedMeasure::Better::Neither)
            how += std::string(how.empty() ? "" : ", ") +
                   (m.better == ComparedMeasure::Better::Higher ? "better higher" : "better lower");
        // A measure whose text is a path shows that in place of its unit, since the gate cannot
        // compare it.
        if (!m.firstText.empty()) how = "a path, not for --fail-if";
        const std::string line = "  " + key + m.label + (how.empty() ? "" : " [" + how + "]");
        // Within 80 columns: a long one's unit goes on a line of its own.
        out += line.size() <= 79 ? line + "\n" : "  " + key + m.label + "\n" + std::string(16, ' ') + "[" + how + "]\n";
    }
    return out;
}

}  // namespace

// Reads one report file whole into a CompareInput. Any problem is left in `problem` as text, and
// the file is not parsed.
CompareInput readCompareInput(const std::string& path) {
    CompareInput in;
    in.file = path;
    int error = 0;
    const std::int64_t size = platform::regularFileSize(path, -1, 0, &error);
    // A negative size means the look-up failed or the path is not a regular file. Without an error
    // code, a path that still has an identity exists but is not regular; otherwise it is reported
    // as not found.
    if (size < 0) {
        // A FIFO would hold the read for good, a device is nobody's report.
        in.problem = error ? platform::errorText(error)
                     : platform::fileIdentity(path) ? std::string("not a regular file")
                                                    : platform::errorText(ENOENT);
        return in;
    }
    if (static_cast<std::uint64_t>(size) > kCompareMaxReportBytes) {
        // Shifting by 20 expresses the bound in MiB for the message.
        in.problem = "larger than " + std::to_string(kCompareMaxReportBytes >> 20) + " MiB, which no report is";
        return in;
    }
    const platform::FileHandle f = platform::openForReading(path, &error);
    if (f == platform::kNoFile) {
        // The open can still find a non-regular file, for example one replaced after the size
        // look-up.
        in.problem = error == platform::kNotRegularFile ? std::string("not a regular file") : platform::errorText(error);
        return in;
    }
    std::string text;
    std::vector<char> buffer(65535);
    for (;;) {
        const std::int64_t n = platform::readFile(f, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &error);
        // Bytes that came with an error are appended, but the error still ends the read with a
        // problem.
        if (n > 0) text.append(buffer.data(), static_cast<std::size_t>(n));
        if (error != 0) {
            in.problem = platform::errorText(error);
            platform::closeFile(f);
            return in;
        }
        // A zero or negative count without an error is the end of the file.
        if (n <= 0) break;
        // A file that grew past the bound since its look-up.
        if (text.size() > kCompareMaxReportBytes) break;
    }
    platform::closeFile(f);
    // Whether the text parsed shows in the returned report, which runCompare checks.
    return compareInputFromText(path, text);
}

int runCompare(int argc, char** argv, std::FILE* out, std::FILE* err) {
    // "--" parts the old runs from the new; after it every word is a file,
    // whatever it starts with.
    std::vector<char*> before;
    std::vector<std::string> after;
    bool parted = false;
    // Starts at argv[0] so that CLI11 still sees the program's name, and requires i > 0 so that
    // argv[0] can never part the sides. Only the first "--" parts them; a later one is kept as a
    // file name.
    for (int i = 0; i < argc; ++i) {
        if (!parted && i > 0 && std::string_view(argv[i]) == "--") {
            parted = true;
            continue;
        }
        if (parted)
            after.emplace_back(argv[i]);
        else
            before.push_back(argv[i]);
    }
    bool json = false, markdown = false, force = false;
    std::vector<std::string> paths, gateTexts;
    CLI::App app{"Compares saved runs (morvick-cli --json reports, or merged ones) measure\n"
                 "by measure: the figures of the window's History compare, each the median\n"
                 "of its side's runs with their spread, and the change in per cent. Runs\n"
                 "that did not measure the same thing (another start_dir, masks, recursion,\n"
                 "readers, cache mode, read size or shard) are refused unless --force.",
                 kName};
    auto* jsonFlag = app.add_flag("--json", json, "Print the comparison as one JSON object");
    auto* markdownFlag =
        app.add_flag("--markdown", markdown, "Print a Markdown table (a CI summary)");
    // Giving --json and --markdown together is a usage error, exit 2.
    jsonFlag->excludes(markdownFlag);
    app.add_flag("--force", force, "Compare runs of other settings too");
    app.add_option("--fail-if", gateTexts,
                   "Exit 1 when the new runs are worse by more\n"
                   "than a limit: speed<-10% (better higher),\n"
                   "open_p50>+50% (better lower); repeat it,\n"
                   "or join conditions with commas")
        ->type_name("COND")
        ->allow_extra_args(false);
    app.add_option("REPORT.json", paths,
                   "OLD.json NEW.json, or OLD.json... -- NEW.json...");
    app.footer(measuresHelp() +
               "\nExit status: 0 when the gate passed (or none was given); 1 when a condition\n"
               "of --fail-if failed or could not be checked (a side lacks the figure), or the\n"
               "output could not be written; 2 for a usage error, a report that cannot be read\n"
               "or parsed, or runs that did not measure the same thing (without --force).");
    std::ostringstream helpOut, helpErr;
    try {
        app.parse(static_cast<int>(before.size()), before.data());
    } catch (const CLI::ParseError& e) {
        // CLI11 gives exit code 0 for help, which goes to out; every other parse error is a usage
        // error on err.
        if (e.get_exit_code() == 0) {
            app.exit(e, helpOut, helpErr);
            std::fputs(helpOut.str().c_str(), out);
            return 0;
        }
        // A usage error starts with the program's name, as du's and find's do.
        std::fprintf(err, "%s: %s (see %s --help)\n", kName, e.what(), kName);
        return 2;
    }
    // With "--", the positional words are the old side: "compare a.json b.json -- c.json" compares
    // {a, b} with {c}. Without it, exactly two words are required, one for each side.
    std::vector<std::string> oldPaths = paths, newPaths = after;
    if (!parted) {
        if (paths.size() != 2) {
            std::fprintf(err,
                         "%s: give two reports, OLD.json NEW.json, or several a side as OLD.json... -- "
                         "NEW.json... (%zu given)\n",
                         kName, paths.size());
            return 2;
        }
        oldPaths = {paths[0]};
        newPaths = {paths[1]};
    } else if (oldPaths.empty() || newPaths.empty()) {
        std::fprintf(err, "%s: give at least one report on each side of '--' (old: %zu, new: %zu)\n", kName,
                     oldPaths.size(), newPaths.size());
        return 2;
    }
    std::vector<GateCondition> conditions;
    for (const std::string& t : gateTexts) {
        std::string problem;
        // One text may join several conditions with commas; the first text with a problem ends the
        // command with 2.
        std::vector<GateCondition> some = parseGateConditions(t, problem);
        if (!problem.empty()) {
            std::fprintf(err, "%s: --fail-if %s\n", kName, problem.c_str());
            return 2;
        }
        conditions.insert(conditions.end(), some.begin(), some.end());
    }

    std::vector<CompareInput> olds, news;
    bool unreadable = false;
    // Reads every file on both sides before returning, so that each unreadable report is named,
    // not only the first.
    for (auto [from, to] : {std::pair{&oldPaths, &olds}, std::pair{&newPaths, &news}})
        for (const std::string& p : *from) {
            to->push_back(readCompareInput(p));
            if (!to->back().report) {
                std::fprintf(err, "%s: %s: cannot be read: %s\n", kName, printableText(p).c_str(),
                             printableText(to->back().problem).c_str());
                unreadable = true;
            }
        }
    if (unreadable) return 2;
    // Found before --force is looked at; with --force they are still kept in the comparison for
    // the report to show.
    std::vector<CompareDifference> differences = measuredDifferences(olds, news);
    if (!differences.empty() && !force) {
        for (const CompareDifference& d : differences)
            std::fprintf(err, "%s: %s\n", kName, printableText(d.text).c_str());
        std::fprintf(err, "%s: the runs did not measure the same thing; --force compares them anyway\n", kName);
        return 2;
    }
    Comparison c = compareReportSets(olds, news);
    c.differences = std::move(differences);
    // Checked before printing, so that the chosen format can include the verdicts.
    const std::vector<GateVerdict> gate = checkGate(conditions, c);
    const std::string report = json       ? compareJsonReport(c, gate)
                               : markdown ? compareMarkdownReport(c, gate)
                                          : compareTextReport(c, gate);
    // Cleared so that errno after the flush reflects this write; if it is still zero, the message
    // falls back to "write error".
    errno = 0;
    std::fputs(report.c_str(), out);
    int code = 0;
    if (std::fflush(out) != 0 || std::ferror(out)) {
        const int cause = errno;
        std::fprintf(err, "%s: cannot write the comparison: %s\n", kName,
                     cause ? platform::errorText(cause).c_str() : "write error");
        code = 1;
    }
    // Every failed condition is named on err after the report, and any one of them makes the exit
    // code 1.
    for (const GateVerdict& v : gate)
        if (v.failed) {
            std::fprintf(err, "%s: %s\n", kName, gateVerdictText(v, c).c_str());
            code = 1;
        }
    return code;
}

}  // namespace morvick::cli
