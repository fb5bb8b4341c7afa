#include "display/run_summary.h"

#include <algorithm>

#include "display/report_lines.h"
#include "display/run_report.h"
#include "display/stall_watch.h"

namespace morvick {
namespace {

// The headline speed (bytes over the test's elapsed time), files a second
// as the JSON gives them (over the time inside the test), and the file time.
std::string figuresLine(const RunResult& r, const NumberForms& n) {
    std::string text;
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (r.figures.Elapsed > 0)
        add(n.speedOf(static_cast<double>(r.processedBytes) * 1e3 / static_cast<double>(r.figures.Elapsed)));
    else if (r.readNs > 0)  // a test shorter than a refresh counted no elapsed time
        add(n.speedOf(static_cast<double>(r.processedBytes) * 1e9 / static_cast<double>(r.readNs)) + " in the reads");
    if (r.readNs > 0)
        add(n.decimalOf(static_cast<double>(r.processedFiles) * 1e9 / static_cast<double>(r.readNs), 1) +
            " files/s");
    if (r.fileTimes.count > 0)
        add("file time p50 " + n.timeOfNs(r.fileTimes.p50Ns) + ", p99 " + n.timeOfNs(r.fileTimes.p99Ns));
    if (text.empty()) text = "nothing read";
    return text;
}

// How many of the surveyed files were read, and why the run ended early
// when it did; "" for a run that ran its course.
std::string endText(const RunResult& r, const NumberForms& n) {
    const std::string read = n.countOf(r.processedFiles) + " of " + n.countOf(r.totalFiles, "file", "files");
    const std::string phase = r.testStarted ? "after " + read : "during the survey (" +
                                                                    n.countOf(r.totalFiles, "file", "files") +
                                                                    " counted)";
    if (!r.stopped.empty()) return "stopped at the " + r.stopped + " " + phase;
    if (!r.error.empty()) return "stopped on an error " + phase;
    if (r.partial) return "interrupted " + phase;
    return {};
}

std::string failuresText(const RunResult& r, const NumberForms& n) {
    // Which walks and kinds: the "Failed:" line above.
    return r.failures.total == 0 ? "no failures" : n.countOf(r.failures.total, "failure", "failures");
}

// The first of: figures that are this machine's cache, a share that did not
// answer, files that changed while read.
std::string warningText(const RunResult& r, const NumberForms& n) {
    if (!cacheWarning(r).empty())
        return n.percentOf(r.cache.share) + " of the data came from the page cache, not the " +
               (r.method.remote ? "share" : "disk");
    if (const std::int64_t stalls = r.figures.stall.count(); stalls > 0) {
        std::int64_t longest = 0;
        for (const Stall& s : r.figures.stall.kept()) longest = std::max(longest, s.ms);
        return "no answer " + n.countOf(stalls, "time", "times") + " for " + n.timeOfMs(StallWatch::kStallMs) +
               " or more, the longest " + n.timeOfMs(longest);
    }
    if (r.changedFiles > 0)
        return n.countOf(r.changedFiles, "file", "files") + " changed size while read; the figures hold the bytes read";
    return {};
}

}  // namespace

std::string summaryText(const RunResult& r, const NumberForms& n) {
    std::string out = "\n" + wrappedLine("Summary:        ", figuresLine(r, n));
    std::string second = failuresText(r, n);
    if (const std::string end = endText(r, n); !end.empty()) second = end + "; " + second;
    out += wrappedLine("                ", second);
    if (const std::string w = warningText(r, n); !w.empty()) out += wrappedLine("Warning:        ", w);
    return out;
}

}  // namespace morvick
