/*
 * Drives a RunSession's worker through the survey and the test with bounded waits, then reads its
 * progress counters into Totals. A wait ends early once the progress record reports failure, so a
 * broken run does not use up the whole limit.
 */
#include "tests/support/run_helpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace morvick::test {

bool waitForState(const TWorkThread& w, RunState want, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Polled in 10 ms slices through waitForPhaseEnd, so a state change is seen soon after it
        // happens.
        if (w.state() == want) return true;
        if (w.progress().failed()) return false;
        w.waitForPhaseEnd(std::chrono::milliseconds(10));
    }
    // A final check after the deadline lets a change that lands at the last moment still count.
    return w.state() == want;
}

TWorkThread& started(RunSession& run, std::string dir, const std::vector<std::string>& masks, bool recursive,
                     WorkOptions options) {
    run.startSurvey(std::move(dir), masks, recursive, options);
    return *run.worker();
}

bool runSurvey(const TWorkThread& w) { return waitForState(w, RunState::ReadyToTest); }

bool runTest(RunSession& run) {
    // A refused start returns false at once, without waiting.
    if (!run.startTest()) return false;
    return waitForState(*run.worker(), RunState::Completed);
}

Totals totalsOf(const TWorkThread& w) {
    // Each counter is loaded on its own, so the six values are not read at one instant. They agree
    // only once the worker has finished.
    const ProgressRecord& p = w.progress();
    return {p.TotalFiles.load(), p.TotalDirs.load(), p.TotalSize.load(),
            p.PrFiles.load(),    p.PrDirs.load(),    p.PrSize.load()};
}

Totals runWhole(const std::string& dir, const std::vector<std::string>& masks, bool recursive) {
    RunSession run;
    const TWorkThread& w = started(run, dir, masks, recursive);
    // EXPECT rather than ASSERT: the failure is recorded, but the totals are still returned.
    EXPECT_TRUE(runSurvey(w)) << "survey of " << dir << " did not finish";
    EXPECT_TRUE(runTest(run)) << "test of " << dir << " did not finish";
    return totalsOf(w);
}

}  // namespace morvick::test
