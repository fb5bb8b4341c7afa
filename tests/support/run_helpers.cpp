#include "tests/support/run_helpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace morvick::test {

bool waitForState(const TWorkThread& w, RunState want, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (w.state() == want) return true;
        if (w.progress().failed()) return false;
        w.waitForPhaseEnd(std::chrono::milliseconds(10));
    }
    return w.state() == want;
}

bool runSurvey(TWorkThread& w) {
    w.setState(RunState::Calculating);
    w.Resume();
    return waitForState(w, RunState::ReadyToTest);
}

bool runTest(TWorkThread& w) {
    w.setState(RunState::Testing);
    w.Resume();
    return waitForState(w, RunState::Completed);
}

Totals totalsOf(const TWorkThread& w) {
    const ProgressRecord& p = w.progress();
    return {p.TotalFiles.load(), p.TotalDirs.load(), p.TotalSize.load(),
            p.PrFiles.load(),    p.PrDirs.load(),    p.PrSize.load()};
}

Totals runWhole(const std::string& dir, const std::vector<std::string>& masks, bool recursive) {
    TWorkThread w(dir, masks, recursive);
    EXPECT_TRUE(runSurvey(w)) << "survey of " << dir << " did not finish";
    EXPECT_TRUE(runTest(w)) << "test of " << dir << " did not finish";
    return totalsOf(w);
}

}  // namespace morvick::test
