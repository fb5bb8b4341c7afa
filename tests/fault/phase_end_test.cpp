// The front end's calls landing on the moment a phase ends: the worker has
// moved the state on (ReadyToTest, Completed) but told nobody else yet. A
// pause is resumed into the phase it was taken in, whatever the rest of the
// record says by then, and the run ends with every file read once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/fault/gate.h"
#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

struct HeldPhaseEnd {
    TempTree tree;
    ScriptedFaults faults;
    Gate gate;
    std::atomic<int> ends{0};
    // Holds the worker at the end of phase `held` (0: the survey, 1: the test).
    explicit HeldPhaseEnd(int held) {
        tree.fileOfSize("a.bin", 70000);
        tree.fileOfSize("sub/b.bin", 10);
        faults.onPhaseEnded = [this, held] {
            if (ends.fetch_add(1) == held) gate.arriveAndWait();
        };
    }
};

TEST(PhaseEnd, StartPauseAndContinueBeforeTheSurveyEndIsMarkedResumeTheTest) {
    HeldPhaseEnd h(0);
    InstalledFaults installed(h.faults);
    OpenOnExit release(h.gate);
    RunSession run;
    TWorkThread& w = started(run, h.tree.root(), {"*.bin"}, true);
    ASSERT_TRUE(h.gate.waitArrived());
    ASSERT_EQ(w.state(), RunState::ReadyToTest);
    ASSERT_FALSE(run.surveyDone());  // the moment the race lives in

    ASSERT_TRUE(run.startTest());
    ASSERT_TRUE(run.pause());
    EXPECT_EQ(run.pausedPhase(), RunState::Testing);
    EXPECT_EQ(run.continueRun(), RunState::Testing);
    EXPECT_EQ(w.state(), RunState::Testing);
    // And once more after the worker has gone on (when the test has not
    // ended by then).
    h.gate.open();
    if (run.pause()) {
        EXPECT_EQ(run.continueRun(), RunState::Testing);
    }

    ASSERT_TRUE(waitForState(w, RunState::Completed)) << "state " << static_cast<int>(w.state());
    EXPECT_FALSE(w.progress().failed()) << w.progress().error();
    const Totals t = totalsOf(w);
    EXPECT_EQ(t.prFiles, 2);
    EXPECT_EQ(t.prSize, 70010);
    EXPECT_EQ(h.faults.totalOpens(), 2);
}

// Paused where the survey's end is not marked yet: the worker must not start
// reading until Continue, and then reads as the test it was paused in.
TEST(PhaseEnd, APauseTakenThereHoldsTheTestUntilContinue) {
    HeldPhaseEnd h(0);
    InstalledFaults installed(h.faults);
    OpenOnExit release(h.gate);
    RunSession run;
    TWorkThread& w = started(run, h.tree.root(), {"*.bin"}, true);
    ASSERT_TRUE(h.gate.waitArrived());
    ASSERT_TRUE(run.startTest());
    ASSERT_TRUE(run.pause());
    h.gate.open();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(w.state(), RunState::Paused);
    EXPECT_EQ(h.faults.totalOpens(), 0);
    EXPECT_EQ(run.continueRun(), RunState::Testing);
    ASSERT_TRUE(waitForState(w, RunState::Completed));
    EXPECT_EQ(totalsOf(w).prFiles, 2);
}

// At the test's end a late Pause is refused and leaves Completed alone.
TEST(PhaseEnd, LatePauseAtTheTestsEndIsRefused) {
    HeldPhaseEnd h(1);
    InstalledFaults installed(h.faults);
    OpenOnExit release(h.gate);
    RunSession run;
    TWorkThread& w = started(run, h.tree.root(), {"*.bin"}, true);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(run.startTest());
    ASSERT_TRUE(h.gate.waitArrived());
    EXPECT_FALSE(run.pause());
    EXPECT_FALSE(run.continueRun());
    EXPECT_EQ(w.state(), RunState::Completed);
    h.gate.open();
    ASSERT_TRUE(w.waitForPhaseEnd(kPatience));
    EXPECT_EQ(w.state(), RunState::Completed);
    EXPECT_FALSE(w.progress().failed());
}

}  // namespace
}  // namespace morvick::test
