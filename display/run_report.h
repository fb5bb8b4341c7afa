#pragma once
// What a run measured, and its printed forms: the window's figures as text,
// or one JSON object. The CLI prints them; the window saves them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "display/failure_text.h"
#include "display/reader_report.h"
#include "display/fleet_fields.h"
#include "display/run_findings.h"
#include "display/run_figures.h"
#include "display/run_refresh.h"
#include "worker/failure_record.h"

namespace morvick {

struct FileTimeStats {
    std::uint64_t count = 0, minNs = 0, p50Ns = 0, p90Ns = 0, p99Ns = 0, maxNs = 0;
};

// The counts (RunCounts) and what else the report prints.
struct RunResult : RunCounts {
    std::string startDir;
    std::vector<std::string> masks;
    bool recursive = true;
    bool cold = false;
    bool partial = false;   // interrupted or stopped on an error before both phases ran
    // What ended the run before its end ("time limit"); empty when nothing
    // did or Ctrl-C did.
    std::string stopped;
    bool testStarted = false;

    std::int64_t surveyMs = 0;
    RunFigures figures;  // the window's figures; Elapsed is the test time

    FileTimeStats fileTimes;

    // The text of the error that stopped the run; empty when none did. The
    // path it is about (raw bytes), when it names one.
    std::string error;
    std::string errorPath;
    FailureCounts failures;
    std::vector<Failure> failed;  // the first FailureRecord::kKept

    FileTimeStats openTimes, closeTimes;
    std::vector<SlowFile> slowestByTime, slowestBySpeed;  // slowest first
    std::int64_t sparseFiles = 0, sparseBytes = 0;
    std::int64_t changedFiles = 0;        // read to another size than surveyed
    std::vector<ChangedFile> changed;     // the first ChangedFiles::kKept
    // Swapped between the walks: surveyed files the test did not find (a
    // completed run's count; named among the survey's first
    // SwappedFiles::kNamedFiles), and files read that the survey had not
    // counted; the first SwappedFiles::kKept of each.
    std::int64_t notFoundFiles = 0, notSurveyedFiles = 0;
    std::vector<std::string> notFound, notSurveyed;
    std::int64_t repeatedFiles = 0, repeatedBytes = 0;  // read again, for another mask
    // Links to directories leading out of the start directory: how many,
    // whether the walks went into them, the first LinksOut::kKept.
    std::int64_t linksOutCount = 0;
    bool linksOutFollowed = true;
    std::vector<LinkOut> linksOut;
    // Files cut off by an interrupt, in no figure of the whole files but
    // processedBytes (display/interrupted_run.h).
    std::vector<InterruptedFile> interrupted;
    CacheShare cache;
    RunMethod method;
    // Each reader's share of the test; the run's own figures above are the
    // sums over them.
    ReadersFigures readers;
    FleetFields fleet;
    // With a per-file log (--files): how often the read test waited for the
    // log's writer, outside its timing.
    std::optional<std::int64_t> filesLogWaits;
};

// What only the final report shows, read off a worker whose run has ended:
// the file-time percentiles (each walks the histogram) and the failures.
void collectFinal(const TWorkThread& worker, RunResult& r);

// The figures' table keeps the main window's own forms; the lines under it
// write their numbers in `forms` (the command line's plain ones by default).
std::string textReport(const RunResult& r, const NumberForms& forms = {});
// The error that stopped the run as the user reads it: its text and, when
// it names one, the path in quotes (printableText); empty when none did.
std::string errorText(const RunResult& r);
// The report as one JSON object: what jsonReport prints, what a history line
// holds, and the fields a CSV report flattens. Names are valid UTF-8 (invalid
// bytes escaped).
nlohmann::json reportObject(const RunResult& r);
// The masks as the report and its method block both give them: an array of
// strings in the run's order, invalid UTF-8 escaped (text/utf8.h).
nlohmann::json masksJson(const std::vector<std::string>& masks);
// reportObject, indented by two, ending in a newline.
std::string jsonReport(const RunResult& r);

}  // namespace morvick
