#include "cli/cli_run.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstdlib>

#include "cli/failure_print.h"
#include "cli/interrupt.h"
#include "cli/progress_line.h"
#include "cli/run_logs.h"
#include "cli/start_directory.h"
#include "cli/start_wait.h"
#include "cli/tick_wait.h"
#include "platform/file_access.h"
#include "platform/path_text.h"
#include "platform/terminal.h"
#include "platform/tick.h"
#include "text/mask_list.h"
#include "text/utf8.h"
#include "display/failure_text.h"
#include "display/run_refresh.h"
#include "display/run_method.h"
#include "display/run_history.h"
#include "display/run_report.h"
#include "display/throughput_timeline.h"
#include "worker/run_session.h"

namespace morvick::cli {
namespace {

std::int64_t now() { return refreshTick(); }

// The window's refresh, and the record's counts for the report.
RefreshResult refresh(RunSession& run, RunResult& r) {
    const RefreshResult step = refreshRun(r.figures, run);
    static_cast<RunCounts&>(r) = countsOf(*run.worker());
    return step;
}

// The live line leaves the terminal's last column free: a line that reaches
// it wraps at once on some terminals, and a wrapped line is not redrawn in
// place by "\r".
int liveLineWidth(std::FILE* err) {
    const int columns = platform::terminalColumns(err);
    return columns > 1 ? columns - 1 : 79;
}

}  // namespace

int runCli(const CliOptions& o, std::FILE* out, std::FILE* err, bool liveLine) {
    RunResult r;
    r.startDir = platform::absoluteDirectory(o.directory);
    r.recursive = o.recursive;
    r.cold = o.cold;
    ParseMasks(o.maskText, r.masks);
    // Before the first open: a start directory on a dead share may hang it.
    installInterruptHandler();

    RunLogs logs;
    logs.prepare(o);
    WorkOptions workOptions = evictingOptions(o.cold);
    workOptions.fileObserver = logs.fileObserver();
    // The logs and the history may lie in the measured tree; they are not
    // part of it. Named before the survey, for a log left by an earlier
    // run, and again once made (below).
    auto ownFiles = std::make_shared<OwnFiles>();
    workOptions.ownFiles = ownFiles;
    for (const std::string* p : {&o.filesPath, &o.timelinePath})
        if (!p->empty()) ownFiles->add(*p);
    if (o.history) {
        std::string unused;
        if (std::string h = historyFilePath(unused); !h.empty()) ownFiles->add(std::move(h));
    }
    workOptions.oneFileSystem = o.oneFileSystem;
    workOptions.followLinksOut = !o.noFollow;
    workOptions.readers = o.readers;
    r.readers.count = o.readers;  // for the live line; the rows come at the end
    workOptions.shard = o.shard;
    // Only to measure what the look at the cache costs (bench/).
    if (const char* look = std::getenv("MORVICK_CACHE_LOOK")) workOptions.lookAtCache = std::string(look) != "off";

    r.figures.beginInfo();
    r.figures.ClearFigures();
    RunSession run;
    run.startSurvey(r.startDir, r.masks, r.recursive, workOptions);
    const std::int64_t surveyStart = now();
    // --max-time counts from here: the survey is part of the run's time.
    const std::int64_t deadline = surveyStart + o.maxTimeMs.value_or(0);
    TWorkThread& worker = *run.worker();
    // A stderr that is no terminal is a log: every failure goes into it, the
    // readers waiting for room in the feed rather than any being left out.
    const bool failuresLogged = !platform::isTerminal(err);
    if (failuresLogged) worker.progress().Failures.setLosslessFeed(true);
    // While the worker opens the start directory and surveys: the mount table
    // is read and searched on this thread, which has nothing else to do.
    describeMethod(r);
    // The survey goes on meanwhile; no file is read before the test starts,
    // which the loop below does only after this.
    {
        int error = 0;
        switch (awaitStartDirectory(worker, error)) {
            case StartCheck::Open: break;
            case StartCheck::Failed:
                std::fprintf(err, "morvick-cli: cannot open directory '%s': %s\n",
                             printableText(r.startDir).c_str(), platform::errorText(error).c_str());
                return 2;
            case StartCheck::Interrupted:
                std::fprintf(err, "morvick-cli: interrupted while opening directory '%s', which did not answer\n",
                             printableText(r.startDir).c_str());
                return 130;
        }
    }
    if (!logs.open(o, err)) return 2;
    for (const std::string* p : {&o.filesPath, &o.timelinePath})
        if (!p->empty()) ownFiles->add(*p);
    FailureRecord& failures = worker.progress().Failures;
    std::vector<Failure> newFailures;

    // The report's timeline, in the speed graph's buckets.
    ThroughputTimeline timeline;
    bool liveShown = false;
    int code = 0;
    for (;;) {
        waitForTick(worker);
        // Each failure as it happens, before the live line is drawn again.
        printNewFailures(failures, newFailures, err, liveShown);
        if (interrupted()) {
            run.stop();
            refresh(run, r);
            if (!r.testStarted) r.surveyMs = now() - surveyStart;
            r.partial = true;
            code = 130;
            break;
        }
        if (o.maxTimeMs && now() >= deadline) {
            // Not a failure: the figures are those of what was read.
            run.stop();
            refresh(run, r);
            if (!r.testStarted) r.surveyMs = now() - surveyStart;
            r.partial = true;
            r.stopped = "time limit";
            break;
        }
        const RunState s = worker.state();
        const RefreshResult step = refresh(run, r);
        if (step.failed) {
            printNewFailures(failures, newFailures, err, liveShown);
            if (liveShown) std::fputs("\r\033[K", err);
            liveShown = false;
            r.error = step.error;
            r.errorPath = worker.progress().errorPath();
            // Stopped short of its end: a script that checks "partial" must
            // not take it for a whole run.
            r.partial = true;
            std::fprintf(err, "morvick-cli: %s\n", errorText(r).c_str());
            // The refresh that saw the error showed nothing: the report
            // shows what the survey counted up to the error.
            if (!r.testStarted) r.figures.ShowSurveyFigures(r.totalDirs, r.totalFiles, r.totalSize);
            if (!r.testStarted) r.surveyMs = now() - surveyStart;
            code = 1;
            break;
        }
        if (step.readyToTest) {
            r.surveyMs = now() - surveyStart;
            if (o.startAtMs) {
                // Late when the survey ended after the moment: the test
                // starts at once, and the report says by how much.
                r.fleet.startLateMs = std::max<std::int64_t>(0, platform::systemClockMs() - *o.startAtMs);
                if (!waitForStart(*o.startAtMs, err, liveLine, liveLineWidth(err), liveShown)) {
                    if (liveShown) std::fputs("\r\033[K", err);
                    liveShown = false;
                    run.stop();
                    refresh(run, r);
                    r.partial = true;
                    code = 130;
                    break;
                }
            }
            r.figures.beginTest(now(), worker.progress().TotalSize.load(), worker.progress().CurSize.load());
            r.testStarted = true;
            logs.testStarted(now());
            run.startTest();
            continue;
        }
        if (r.testStarted) feedReportTimeline(timeline, r);
        if (step.completed) break;
        if (r.testStarted) logs.refreshed(now(), r, failures.total(), err, liveShown);
        if (liveLine) {
            std::fprintf(err, "\r\033[K%s", progressLine(s, r, liveLineWidth(err)).c_str());
            std::fflush(err);
            liveShown = true;
        }
    }
    if (liveShown) std::fputs("\r\033[K", err);
    printNewFailures(failures, newFailures, err, liveShown);
    // No more is taken from the feed: a reader still stuck in a read (after
    // Ctrl-C) must not wait on it.
    if (failuresLogged) failures.setLosslessFeed(false);
    collectFinal(worker, r);
    // The last refresh's bytes, which may have come after the loop's last
    // look (Ctrl-C, an error).
    if (r.testStarted) feedReportTimeline(timeline, r);
    r.fleet.timeline = fleetTimelineOf(timeline);
    r.fleet.runId = o.runId;
    r.fleet.shardFrom = o.shardFrom;
    r.fleet.startAtMs = o.startAtMs;
    // Before the report: the per-file log takes no rows from a worker still
    // stuck in a read once the report is out.
    const bool logsWritten = logs.close(now(), r, failures.total(), err);
    r.filesLogWaits = logs.filesWaits();
    // A log that was asked for and not written is a failure; Ctrl-C keeps
    // its 130.
    if (code == 0 && !logsWritten) code = 1;
    // Anything that failed makes the run not clean; Ctrl-C keeps its 130.
    if (code == 0 && r.failures.total > 0) code = 1;
    const std::string report = o.json ? jsonReport(r) : textReport(r);
    errno = 0;
    {
        BlockingWait wait("writing the results, which nothing took");
        std::fputs(report.c_str(), out);
        if (std::fflush(out) != 0 || std::ferror(out)) {
            // A full disk or a closed pipe: the figures are lost, which is not a
            // success however well the run went.
            const int cause = errno;
            std::fprintf(err, "morvick-cli: cannot write the results: %s\n",
                         cause ? platform::errorText(cause).c_str() : "write error");
            // The history still gets the run, as it would have had it
            // before the report.
            if (o.history) appendRunToHistory(r, err);
            return 1;
        }
    }
    // After the report: a history on a share that stopped answering costs the
    // history line and exit 1, never the measurement.
    if (o.history && !appendRunToHistory(r, err) && code == 0) code = 1;
    return code;
}

}  // namespace morvick::cli
