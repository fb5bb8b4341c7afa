/*
 * Turns a run into its report, as aligned text and as a JSON object. collectFinal copies what the
 * worker gathered into a RunResult: file, open and close timings, failures, findings, mount and
 * skip details, readers and fleet times. textReport and reportObject then render that result,
 * handing whole blocks to the method, findings, interrupted-run, fleet and summary helpers.
 * jsonReport serializes the object from reportObject.
 */
#include "display/run_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "display/report_schema.h"
#include "display/interrupted_run.h"
#include "display/run_method.h"
#include "display/run_summary.h"
#include "text/point_breaker.h"
#include "text/utf8.h"
#include "worker/work_thread.h"

namespace morvick {
namespace {

// Right-aligns within the width. A longer string comes back whole, so an oversized value pushes
// later columns right rather than being cut.
std::string pad(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Left-aligns the same way, for row labels.
std::string left(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string orDash(const std::string& s) { return s.empty() ? "-" : s; }

template <class T>
nlohmann::json orNull(const std::optional<T>& v) {
    // An unset optional becomes JSON null, so an absent figure is not written as a number.
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

void collectFinal(const TWorkThread& w, RunResult& r) {
    const FileTimeHistogram& h = w.fileTimes();
    // The order is count, min, p50, p90, p99 and max, the same order the stats lambda uses for
    // FileTimeStats.
    r.fileTimes = {h.count(), h.minNs(), h.percentileNs(50), h.percentileNs(90), h.percentileNs(99), h.maxNs()};
    const FailureRecord& f = w.progress().Failures;
    r.failures = failureCounts(f);
    r.failed = f.keptCopy();
    const RunFindings& k = w.findings();
    const auto stats = [](const FileTimeHistogram& t) {
        return FileTimeStats{t.count(), t.minNs(), t.percentileNs(50), t.percentileNs(90), t.percentileNs(99),
                             t.maxNs()};
    };
    r.openTimes = stats(k.openTimes);
    r.closeTimes = stats(k.closeTimes);
    r.slowestByTime = k.slowest.byTime();
    r.slowestBySpeed = k.slowest.bySpeed();
    r.sparseFiles = k.sparseFiles.load(std::memory_order_relaxed);
    r.sparseBytes = k.sparseBytes.load(std::memory_order_relaxed);
    r.cache = cacheShareOf(w);
    r.changedFiles = k.changed.count();
    r.changed = k.changed.keptCopy();
    r.notSurveyedFiles = k.swapped.notSurveyedCount();
    r.notSurveyed = k.swapped.notSurveyedKept();
    // Only a whole test has met every file it was going to: what the survey
    // counted and the test did not process, less the test's own additions.
    if (w.state() == RunState::Completed) {
        const ProgressRecord& p = w.progress();
        // For example, the survey counted 100 files and the test processed 97, of which 2 were not
        // in the survey: 100 - (97 - 2) = 5 not found. The max keeps the count from going
        // negative.
        r.notFoundFiles = std::max<std::int64_t>(
            0, p.TotalFiles.load() - (p.PrFiles.load() - r.notSurveyedFiles));
        r.notFound = k.swapped.notFoundNamed();
        // The named list is cut so it never holds more names than the count says.
        if (static_cast<std::int64_t>(r.notFound.size()) > r.notFoundFiles) r.notFound.resize(r.notFoundFiles);
    }
    r.repeatedFiles = k.repeatedFiles.load(std::memory_order_relaxed);
    r.repeatedBytes = k.repeatedBytes.load(std::memory_order_relaxed);
    r.linksOutCount = k.linksOut.count();
    r.linksOutFollowed = w.options().followLinksOut;
    r.linksOut = k.linksOut.keptCopy();
    // The mount and skip fields of the method block are filled here, after describeMethod set the
    // rest.
    describeMount(r.method, w.startMount());
    describeSkipped(r.method, w);
    r.readers = {w.options().readers, w.readerFigures(), w.allActive()};
    r.fleet.shard = w.options().shard;
    r.fleet.testStartedAtMs = w.testStartedAt();
    r.fleet.testEndedAtMs = w.testEndedAt();
    setInterruptedApart(w, r);
}

std::string errorText(const RunResult& r) {
    // Without a path, only the error prints; with one, the path follows in quotes.
    if (r.errorPath.empty()) return printableText(r.error);
    return printableText(r.error) + ": '" + printableText(r.errorPath) + "'";
}

std::string textReport(const RunResult& r, const NumberForms& forms) {
    const RunFigures& f = r.figures;
    std::string masks;
    for (const auto& m : r.masks) masks += (masks.empty() ? "" : " ") + m;
    std::string out;
    out += "Directory:      " + printableText(r.startDir) + "\n";
    out += "Masks:          " + (masks.empty() ? std::string("(none)") : printableText(masks)) + "\n";
    out += std::string("Recursion:      ") + (r.recursive ? "on" : "off") + "\n";
    out += std::string("Cache:          ") +
           (r.cold ? "cold (each file's pages evicted before its read)" : "as found (not evicted)") + "\n";
    out += methodText(r);
    // A stop names its place and, once the test began, the files done of the total. A partial run
    // with neither a stop nor an error reads as interrupted. An error adds its own line in any
    // case.
    if (r.partial && !r.stopped.empty())
        out += "Run:            stopped at the " + r.stopped + " " +
               (r.testStarted ? "after " + std::to_string(r.processedFiles) + " of " + std::to_string(r.totalFiles) +
                                    " files, figures over what was read"
                              : "during the survey, nothing read") + "\n";
    else if (r.partial && r.error.empty())
        out += "Run:            interrupted, figures so far\n";
    if (!r.error.empty()) out += "Run:            stopped: " + errorText(r) + ", figures so far\n";
    out += "\n";
    // The widths 14, 12, 14, 20 and 14 must match the Total and Processed rows below, or the
    // figures fall out of line.
    out += pad("", 14) + pad("Dirs:", 12) + pad("Files:", 14) + pad("Size (b):", 20) + pad("Time:", 14) + "\n";
    // A stopped run's estimate of the whole test's time is no figure of it.
    out += left("Total:", 14) + pad(orDash(f.STotalDirs), 12) + pad(orDash(f.STotalFiles), 14) +
           pad(orDash(f.STotalSize), 20) + pad(r.partial ? "-" : orDash(f.STotalTime), 14) + "\n";
    out += left("Processed:", 14) + pad(orDash(f.SPrDirs), 12) + pad(orDash(f.SPrFiles), 14) +
           pad(orDash(f.SPrSize), 20) + pad(orDash(f.SPrTime), 14) + "\n\n";
    out += pad("", 14) + pad("Average:", 16) + pad("Max:", 16) + pad("Last:", 16) + "\n";
    out += left("Time:", 14) + pad(orDash(f.SAverTime), 16) + pad(orDash(f.SMaxTime), 16) +
           pad(orDash(f.SCurTime), 16) + "\n";
    out += left("Speed (Kb/s):", 14) + pad(orDash(f.SSpeed), 16) + pad(orDash(f.SMaxSpeed), 16) +
           pad(orDash(f.SCurSpeed), 16) + "\n";
    // The readers line appears only once the test began; a survey-only report has none.
    if (r.testStarted) out += readersLine(r.readers, forms);
    out += interruptedText(r, forms);
    out += findingsText(r, forms);
    if (r.filesLogWaits.value_or(0) > 0)
        out += "\nPer-file log:   the read test waited " + forms.countOf(*r.filesLogWaits, "time", "times") +
               " for its writer (outside the timing)\n";
    if (r.failures.total > 0) out += "\nFailed:         " + failureSummary(r.failures) + "\n";
    if (const std::int64_t n = f.stall.count(); n > 0) {
        // The longest of those kept; with more than kept, of the first ones.
        Stall longest;
        // longest starts default-made, and a kept stall replaces it only when strictly longer, so
        // of equal stalls the first kept one is named.
        for (const Stall& st : f.stall.kept())
            if (st.ms > longest.ms) longest = st;
        out += "No answer:      " + forms.countOf(n, "time", "times") + " for " +
               forms.timeOfMs(StallWatch::kStallMs) + " or more, the longest " + forms.timeOfMs(longest.ms) + " (" +
               longest.operation + " " + printableText(longest.path) + ")\n";
    }
    out += summaryText(r, forms);
    return out;
}

nlohmann::json masksJson(const std::vector<std::string>& masks) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& m : masks) a.push_back(escapeInvalidUtf8(m));
    return a;
}

nlohmann::json reportObject(const RunResult& r) {
    using nlohmann::json;
    const RunFigures& f = r.figures;
    json j;
    j["schema"] = kReportSchema;
    j["start_dir"] = escapeInvalidUtf8(r.startDir);
    j["masks"] = masksJson(r.masks);
    j["recursive"] = r.recursive;
    j["cold"] = r.cold;
    j["partial"] = r.partial;
    j["stopped"] = r.stopped.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.stopped);
    j["total_dirs"] = r.totalDirs;
    j["total_files"] = r.totalFiles;
    j["total_bytes"] = r.totalSize;
    j["processed_dirs"] = r.processedDirs;
    j["processed_files"] = r.processedFiles;
    j["processed_bytes"] = r.processedBytes - interruptedBytes(r);
    j["survey_ms"] = r.surveyMs;
    // Before the test begins there is no elapsed or read time, so both are null rather than 0.
    j["elapsed_ms"] = r.testStarted ? json(f.Elapsed) : json(nullptr);
    j["average_file_ms"] = orNull(f.averageTimeMs);
    j["max_file_ms"] = orNull(f.maxTimeMs);
    j["speed_bytes_per_ms"] = orNull(f.speed);
    j["max_speed_bytes_per_ms"] = orNull(f.maxSpeed);
    const double seconds = static_cast<double>(r.readNs) / 1e9;
    j["read_seconds"] = r.testStarted ? json(seconds) : json(nullptr);
    // The seconds > 0 test keeps a run with no read time from dividing by zero, and its speeds are
    // null. For example, 2e9 ns is 2 s, and 500000000 bytes over that gives 250000000 bytes a
    // second.
    j["bytes_per_second"] = seconds > 0 ? json(static_cast<double>(r.processedBytes) / seconds) : json(nullptr);
    j["files_per_second"] = seconds > 0 ? json(static_cast<double>(r.processedFiles) / seconds) : json(nullptr);
    // With no file timed there are no percentiles, so the key is null rather than an object of
    // zeros.
    if (r.fileTimes.count > 0) {
        j["file_time_ns"] = {{"min", r.fileTimes.minNs}, {"p50", r.fileTimes.p50Ns}, {"p90", r.fileTimes.p90Ns},
                             {"p99", r.fileTimes.p99Ns}, {"max", r.fileTimes.maxNs}};
    } else {
        j["file_time_ns"] = nullptr;
    }
    // The average speed above is the bytes over the test's wall time; the
    // readers' own speeds are over their busy times and do not add up to it.
    j["threads"] = r.readers.count;
    j["per_thread"] = perThreadJson(r.readers.rows);
    j["all_active"] = allActiveJson(r.readers.allActive);
    j["method"] = methodJson(r);
    addFleetJson(r, j);
    addFindingsJson(r, j);
    addInterruptedJson(r, j);
    j["failures"] = r.failures.total;
    json failed = json::array();
    // Paths go through failurePath and errors through escapeInvalidUtf8, so names that are not
    // UTF-8 reach dump escaped.
    for (const Failure& e : r.failed)
        failed.push_back({{"path", failurePath(e)}, {"op", failedOpName(e.op)}, {"error", escapeInvalidUtf8(e.error)}});
    j["failed"] = std::move(failed);
    // files_log_waits is written only when the value was set; a set value of zero is still
    // written.
    if (r.filesLogWaits) j["files_log_waits"] = *r.filesLogWaits;
    j["stalls"] = f.stall.count();
    json stalled = json::array();
    for (const Stall& st : f.stall.kept())
        stalled.push_back({{"path", escapeInvalidUtf8(st.path)}, {"op", st.operation}, {"ms", st.ms}});
    j["stalled"] = std::move(stalled);
    // error and error_path are added only when present, so a run without an error lacks both keys.
    if (!r.error.empty()) j["error"] = r.error;
    if (!r.errorPath.empty()) j["error_path"] = escapeInvalidUtf8(r.errorPath);
    return j;
}

std::string jsonReport(const RunResult& r) {
    // Names were escaped; replace is the last guard, never a throw.
    return reportObject(r).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace morvick
