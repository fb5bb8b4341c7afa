// Pause and Continue hammered from another thread at random moments of both
// phases, the way an impatient user (or a script driving the window) would:
// no deadlock, and every count exact, nothing lost and nothing read twice.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

struct HammerTree {
    TempTree tree;
    std::int64_t files = 0, bytes = 0, dirs = 0;
    HammerTree() {
        const std::int64_t sizes[] = {0, 1, 65535, 65536, 140000, 7};
        for (int d = 0; d < 12; ++d) {
            const std::string dir = "d" + std::to_string(d) + (d % 3 == 0 ? "/deeper" : "");
            dirs += d % 3 == 0 ? 2 : 1;
            for (int f = 0; f < 12; ++f) {
                const std::int64_t size = sizes[(d + f) % 6];
                tree.fileOfSize(dir + "/f" + std::to_string(f) + ".bin", size);
                ++files;
                bytes += size;
            }
        }
    }
};

struct Hammering {
    int pausesInSurvey = 0;
    int pausesInTest = 0;
};

// One run with a second thread pausing and continuing it without pause. The
// two threads share a lock as the window's button and tick share UiLock.
Hammering hammeredRun(const HammerTree& t, unsigned seed) {
    Hammering h;
    RunSession run;
    std::mutex uiLock;
    std::atomic<bool> stop{false};

    std::thread hammer([&] {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> spin(0, 400);
        auto jitter = [&] {
            for (int i = spin(rng); i > 0; --i) std::atomic_signal_fence(std::memory_order_seq_cst);
            if (spin(rng) < 20) std::this_thread::yield();
        };
        while (!stop.load()) {
            jitter();
            RunState from;
            {
                std::lock_guard g(uiLock);
                if (!run.pause()) continue;
                from = run.pausedPhase().value_or(RunState::Idle);
                ++(from == RunState::Calculating ? h.pausesInSurvey : h.pausesInTest);
            }
            jitter();
            {
                std::lock_guard g(uiLock);
                EXPECT_TRUE(run.continueRun());
            }
        }
    });

    {
        std::lock_guard g(uiLock);
        started(run, t.tree.root(), {"*.*"}, true);
    }
    const TWorkThread& w = *run.worker();
    const bool surveyed = waitForState(w, RunState::ReadyToTest);
    if (surveyed) {
        std::lock_guard g(uiLock);
        EXPECT_TRUE(run.startTest());
    }
    const bool completed = surveyed && waitForState(w, RunState::Completed);
    stop = true;
    hammer.join();
    EXPECT_TRUE(surveyed) << "survey stuck, state " << static_cast<int>(w.state());
    EXPECT_TRUE(completed) << "test stuck, state " << static_cast<int>(w.state());

    const Totals r = totalsOf(w);
    EXPECT_EQ(r.totalFiles, t.files);
    EXPECT_EQ(r.totalSize, t.bytes);
    EXPECT_EQ(r.totalDirs, t.dirs);
    EXPECT_EQ(r.prFiles, t.files);
    EXPECT_EQ(r.prSize, t.bytes);
    EXPECT_EQ(r.prDirs, t.dirs);
    EXPECT_EQ(w.fileTimes().count(), static_cast<std::uint64_t>(t.files));
    return h;
}

TEST(PauseHammer, ThousandsOfPausesInBothPhasesLoseAndDoubleNothing) {
    HammerTree t;
    ScriptedFaults ledger;
    InstalledFaults installed(ledger);
    Hammering total;
    // Runs until both phases have been hit a few thousand times (bounded).
    for (unsigned round = 0; round < 60; ++round) {
        if (total.pausesInSurvey >= 2000 && total.pausesInTest >= 2000) break;
        SCOPED_TRACE(round);
        const std::int64_t bytesBefore = ledger.bytesRead();
        const int opensBefore = ledger.totalOpens();
        const Hammering h = hammeredRun(t, 1234 + round);
        if (::testing::Test::HasFailure()) break;
        // Every file opened once and read once, whatever the pauses did.
        EXPECT_EQ(ledger.totalOpens() - opensBefore, t.files);
        EXPECT_EQ(ledger.bytesRead() - bytesBefore, t.bytes);
        total.pausesInSurvey += h.pausesInSurvey;
        total.pausesInTest += h.pausesInTest;
    }
    std::cout << "[ info ] pauses: " << total.pausesInSurvey << " in the survey, " << total.pausesInTest
              << " in the test\n";
    EXPECT_GT(total.pausesInSurvey, 0);
    EXPECT_GT(total.pausesInTest, 0);
}

}  // namespace
}  // namespace morvick::test
