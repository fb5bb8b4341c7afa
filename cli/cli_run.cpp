#include "cli/cli_run.h"

#include <cerrno>
#include <chrono>
#include <memory>

#include "cli/interrupt.h"
#include "cli/progress_line.h"
#include "cli/run_report.h"
#include "cli/start_directory.h"
#include "platform/file_access.h"
#include "platform/path_text.h"
#include "platform/terminal.h"
#include "platform/tick.h"
#include "text/mask_list.h"
#include "text/utf8.h"
#include "worker/work_thread.h"

namespace morvick::cli {
namespace {

std::int64_t now() { return static_cast<std::int64_t>(platform::tickMs()); }

void collect(const TWorkThread& w, RunResult& r) {
    const ProgressRecord& p = w.progress();
    r.totalDirs = p.TotalDirs.load();
    r.totalFiles = p.TotalFiles.load();
    r.totalSize = p.TotalSize.load();
    r.processedDirs = p.PrDirs.load();
    r.processedFiles = p.PrFiles.load();
    r.processedBytes = p.PrSize.load();
    r.readNs = w.testNs();
}

// Only the final report shows them; each percentile walks the histogram.
void collectFileTimes(const TWorkThread& w, RunResult& r) {
    const FileTimeHistogram& h = w.fileTimes();
    r.fileTimes = {h.count(), h.minNs(), h.percentileNs(50), h.percentileNs(90), h.percentileNs(99), h.maxNs()};
}

// The refresh tick of the window, for the states the CLI passes through.
void refresh(TWorkThread& w, RunResult& r) {
    RunFigures& f = r.figures;
    ProgressRecord& p = w.progress();
    switch (w.state()) {
        case RunState::Calculating:
        case RunState::ReadyToTest:
            f.ShowSurveyFigures(p.TotalDirs.load(), p.TotalFiles.load(), p.TotalSize.load());
            break;
        case RunState::Testing:
        case RunState::Completed:
            f.NowTick = now();
            f.ShowTestFigures(takeTestSample(p), now());
            break;
        default: break;
    }
    collect(w, r);
}

// One refresh period (50 ms), cut short by the end of a phase or by Ctrl-C.
// A signal cannot wake the wait, so Ctrl-C is looked at every 10 ms: a run
// stuck on a dead share still answers it at once.
void waitForTick(const TWorkThread& w) {
    for (int slice = 0; slice < 5 && !interrupted(); ++slice)
        if (w.waitForPhaseEnd(std::chrono::milliseconds(10))) return;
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
    {
        std::string dir = r.startDir;
        platform::ensureTrailingSeparator(dir);
        int error = 0;
        switch (checkStartDirectory(dir, error)) {
            case StartCheck::Open: break;
            case StartCheck::Failed:
                std::fprintf(err, "morvick-cli: cannot open directory '%s': %s\n",
                             escapeInvalidUtf8(r.startDir).c_str(), platform::errorText(error).c_str());
                return 2;
            case StartCheck::Interrupted:
                std::fprintf(err, "morvick-cli: interrupted while opening directory '%s', which did not answer\n",
                             escapeInvalidUtf8(r.startDir).c_str());
                return 130;
        }
    }

    r.figures.beginInfo();
    r.figures.ClearFigures();
    auto worker = std::make_unique<TWorkThread>(r.startDir, r.masks, r.recursive, WorkOptions{o.cold});
    worker->setState(RunState::Calculating);
    const std::int64_t surveyStart = now();
    worker->Resume();

    bool liveShown = false;
    int code = 0;
    for (;;) {
        waitForTick(*worker);
        if (interrupted()) {
            worker->Suspend();
            refresh(*worker, r);
            if (!r.testStarted) r.surveyMs = now() - surveyStart;
            r.partial = true;
            code = 130;
            break;
        }
        if (worker->progress().failed()) {
            if (liveShown) std::fputs("\r\033[K", err);
            std::fprintf(err, "morvick-cli: %s\n", worker->progress().error().c_str());
            return 1;
        }
        const RunState s = worker->state();
        if (s == RunState::ReadyToTest) {
            refresh(*worker, r);
            r.surveyMs = now() - surveyStart;
            r.figures.beginTest(now(), worker->progress().TotalSize.load(), worker->progress().CurSize.load());
            r.testStarted = true;
            worker->setState(RunState::Testing);
            worker->Resume();
            continue;
        }
        refresh(*worker, r);
        if (s == RunState::Completed) break;
        if (liveLine) {
            std::fprintf(err, "\r\033[K%s", progressLine(s, r, liveLineWidth(err)).c_str());
            std::fflush(err);
            liveShown = true;
        }
    }
    if (liveShown) std::fputs("\r\033[K", err);
    collectFileTimes(*worker, r);
    const std::string report = o.json ? jsonReport(r) : textReport(r);
    errno = 0;
    std::fputs(report.c_str(), out);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        // A full disk or a closed pipe: the figures are lost, which is not a
        // success however well the run went.
        const int cause = errno;
        std::fprintf(err, "morvick-cli: cannot write the results: %s\n",
                     cause ? platform::errorText(cause).c_str() : "write error");
        return 1;
    }
    return code;
}

}  // namespace morvick::cli
