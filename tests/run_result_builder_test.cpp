// The window's report of a run it drives step by step: its timeline runs on
// the worker's own test time from the worker's start, and holds every byte
// read when the report is taken, refreshed or not.

#include <gtest/gtest.h>

#include <numeric>

#include "display/run_refresh.h"
#include "display/run_result_builder.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "tests/support/worker_clock.h"
#include "worker/run_session.h"

namespace morvick::test {
namespace {

TEST(RunResultBuilder, TheTimelineTakesNothingBeforeStartAndEveryByteByTheEnd) {
    // Each reading of the worker's clock 10 ms: the test is some tens of ms.
    WorkerDrivenTick clock(10);
    TempTree t;
    for (int i = 0; i < 3; ++i) t.fileOfSize("f" + std::to_string(i), 1000 + i);
    RunResultBuilder log;
    RunSession run;
    log.begin(t.root(), {"*.*"}, true, false, refreshTick());
    TWorkThread& w = started(run, t.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    log.surveyEnded(refreshTick());
    log.testRefreshed(w);  // before Start: nothing
    EXPECT_EQ(log.result(w, RunFigures{}, refreshTick()).fleet.timeline.bytes, std::vector<std::int64_t>{});

    ASSERT_TRUE(run.startTest());
    log.testStarted();
    ASSERT_TRUE(waitForState(w, RunState::Completed));
    // No refresh saw the test: the report takes its bytes as they stand.
    const RunResult r = log.result(w, RunFigures{}, refreshTick());
    const std::vector<std::int64_t>& bytes = r.fleet.timeline.bytes;
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(std::accumulate(bytes.begin(), bytes.end(), std::int64_t{0}), 3003);
    EXPECT_EQ(r.processedBytes, 3003);
    EXPECT_GT(bytes.front(), 0);
    // Its buckets cover the worker's own test time, and no more.
    const std::int64_t readMs = static_cast<std::int64_t>(r.readNs / 1'000'000u);
    const std::int64_t width = r.fleet.timeline.intervalMs;
    EXPECT_GT(readMs, 0);
    EXPECT_GE(static_cast<std::int64_t>(bytes.size()) * width, readMs);
    EXPECT_LT(static_cast<std::int64_t>(bytes.size() - 1) * width, readMs);
}

// A run that the 250-character limit stopped is partial, as an interrupted
// one is: the window's report (and its history line) says so, with the error.
TEST(RunResultBuilder, ARunStoppedByThePathLimitIsPartial) {
    TempTree t;
    t.fileOfSize("a.bin", 100);
    RunResultBuilder log;
    RunSession run;
    const std::string mask(251, 'x');
    log.begin(t.root(), {mask}, true, false, refreshTick());
    TWorkThread& w = started(run, t.root(), {mask}, true);
    ASSERT_TRUE(w.waitForPhaseEnd(std::chrono::seconds(30)));
    ASSERT_TRUE(w.progress().failed());
    log.stoppedOnError(w.progress().error());
    const RunResult r = log.result(w, RunFigures{}, refreshTick());
    EXPECT_EQ(r.error, "Path above 250 characters");
    EXPECT_TRUE(r.partial);
    EXPECT_EQ(reportObject(r)["partial"], true);
}

}  // namespace
}  // namespace morvick::test
