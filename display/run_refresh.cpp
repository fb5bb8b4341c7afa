#include "display/run_refresh.h"

#include <algorithm>

#include "platform/tick.h"

namespace morvick {
namespace {

void showSurvey(RunFigures& f, const ProgressRecord& r) {
    f.ShowSurveyFigures(r.TotalDirs.load(std::memory_order_relaxed), r.TotalFiles.load(std::memory_order_relaxed),
                        r.TotalSize.load(std::memory_order_relaxed));
}

void showCurrent(RunFigures& f, const ProgressRecord& r) {
    std::string dir, file;
    r.currentItem(dir, file);
    f.ShowCurrentItem(dir, file);
}

// `endTick`: the worker's own end of the test, once it has ended; the
// refresh that sees the end comes up to a refresh later, and that wait is not
// test time.
void showTest(RunFigures& f, ProgressRecord& r, std::optional<std::int64_t> endTick = std::nullopt) {
    // One reading of the tick ends this step's elapsed time and starts the
    // next one's, so the steps add up to the whole test time with no gap.
    std::int64_t tick = refreshTick();
    // Never before the step's start: a Continue after the worker's end
    // starts the step later than that end.
    if (endTick) tick = std::max(f.LastTick, std::min(tick, *endTick));
    f.NowTick = tick;
    f.ShowTestFigures(takeTestSample(r), tick);
}

}  // namespace

RunCounts countsOf(const TWorkThread& w) {
    const ProgressRecord& p = w.progress();
    RunCounts c;
    c.totalDirs = p.TotalDirs.load();
    c.totalFiles = p.TotalFiles.load();
    c.totalSize = p.TotalSize.load();
    c.processedDirs = p.PrDirs.load();
    c.processedFiles = p.PrFiles.load();
    c.processedBytes = p.PrSize.load();
    c.readNs = w.testNs();
    return c;
}

std::int64_t refreshTick() { return static_cast<std::int64_t>(platform::tickMs()); }

RefreshResult refreshRun(RunFigures& f, RunSession& run) {
    RefreshResult out;
    TWorkThread* w = run.worker();
    if (!w) return out;
    ProgressRecord& r = w->progress();
    if (r.failed()) {
        out.failed = true;
        out.error = r.error();
        return out;
    }
    switch (w->state()) {
        case RunState::Calculating:
            showSurvey(f, r);
            showCurrent(f, r);
            out.texts = true;
            break;
        case RunState::Testing:
            showTest(f, r);
            showCurrent(f, r);
            out.texts = true;
            out.bars = true;
            break;
        case RunState::Completed:
            showTest(f, r, w->testEndTick());
            out.texts = true;
            out.completed = true;
            break;
        case RunState::ReadyToTest:
            showSurvey(f, r);
            out.texts = true;
            out.readyToTest = true;
            break;
        case RunState::Idle:
        case RunState::Paused: break;
    }
    // After the current item was read, so that a stall seen now names it.
    f.stall.observe(w->state(), r, f.SDirectoryProcessed, f.SFileProcessed, refreshTick());
    return out;
}

}  // namespace morvick
