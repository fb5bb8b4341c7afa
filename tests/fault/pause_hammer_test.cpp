// Pause and Continue hammered from another thread at random moments of both
// phases, the way an impatient user (or a script driving the window) would:
// no deadlock, every count exact, nothing lost and nothing read twice, and at
// every step what a front end would show (the button, the status, the
// figures of its refresh) right: standing still while paused, the phase it
// left on Continue, and the pauses kept out of the test time.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "display/run_figures.h"
#include "display/run_refresh.h"
#include "display/run_state_text.h"
#include "text/point_breaker.h"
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

// What a front end shows of the figures after a refresh: every text, the
// bars and the test time.
struct Shown {
    std::vector<std::string> texts;
    std::int64_t bars[4];
    std::int64_t elapsed;
    bool operator==(const Shown&) const = default;
};

Shown shownBy(const RunFigures& f) {
    return {{f.STotalDirs, f.STotalFiles, f.STotalSize, f.STotalTime, f.SPrDirs, f.SPrFiles, f.SPrSize, f.SPrTime,
             f.SAverTime, f.SMaxTime, f.SCurTime, f.SSpeed, f.SMaxSpeed, f.SCurSpeed, f.SDirectoryProcessed,
             f.SFileProcessed},
            {f.progressTotalMaximum, f.progressTotalPosition, f.progressCurrentMaximum, f.progressCurrentPosition},
            f.Elapsed};
}

// The button and the status for `state`, as caption and status.
using Said = std::pair<std::string, std::string>;
Said buttonAndStatus(RunState state) {
    const std::optional<RunStateText> t = runStateText(state);
    return t ? Said{t->caption, t->status} : Said{};
}

// One run with a second thread pausing and continuing it without pause,
// each step followed by the front end's refresh. The two threads share a
// lock, and the figures under it, as the window's button and tick share the
// window's one thread.
Hammering hammeredRun(const HammerTree& t, unsigned seed, int readers = 1) {
    Hammering h;
    RunSession run;
    std::mutex uiLock;
    std::atomic<bool> stop{false};
    RunFigures figures;
    // Test time paused, on the figures' tick, from Pause to Continue.
    std::int64_t pausedMs = 0;

    std::thread hammer([&] {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> spin(0, 400);
        auto jitter = [&] {
            for (int i = spin(rng); i > 0; --i) std::atomic_signal_fence(std::memory_order_seq_cst);
            if (spin(rng) < 20) std::this_thread::yield();
        };
        std::int64_t pausedAt = 0;
        Shown before;
        while (!stop.load()) {
            jitter();
            RunState from;
            {
                std::lock_guard g(uiLock);
                (void)refreshRun(figures, run);
                before = shownBy(figures);
                if (!run.pause()) continue;
                from = run.pausedPhase().value_or(RunState::Idle);
                ++(from == RunState::Calculating ? h.pausesInSurvey : h.pausesInTest);
                if (from == RunState::Testing) figures.pauseTest(pausedAt = refreshTick());
                EXPECT_EQ(buttonAndStatus(*run.state()), Said("&Continue", "Paused"));
                // However far the worker got before it halted, the paused
                // run's figures stand as they were.
                const RefreshResult step = refreshRun(figures, run);
                EXPECT_FALSE(step.texts || step.bars || step.readyToTest || step.completed || step.failed);
                EXPECT_EQ(shownBy(figures), before);
            }
            jitter();
            {
                std::lock_guard g(uiLock);
                EXPECT_FALSE(refreshRun(figures, run).texts);
                EXPECT_EQ(shownBy(figures), before) << "the figures moved while paused";
                const std::int64_t now = refreshTick();
                figures.continueRun(now, run.surveyDone());
                if (from == RunState::Testing) pausedMs += now - pausedAt;
                const std::optional<RunState> phase = run.continueRun();
                EXPECT_EQ(phase, from);
                if (phase) {
                    const auto [button, status] = buttonAndStatus(*phase);
                    EXPECT_EQ(button, "&Pause");
                    EXPECT_EQ(status, from == RunState::Testing ? "Testing disk speed" : "Calculating disk information");
                }
                // Going on, the figures only move forward.
                (void)refreshRun(figures, run);
                const Shown after = shownBy(figures);
                EXPECT_GE(after.elapsed, before.elapsed);
                EXPECT_GE(after.bars[1], before.bars[1]);
            }
        }
    });

    {
        std::lock_guard g(uiLock);
        WorkOptions options;
        options.readers = readers;
        started(run, t.tree.root(), {"*.*"}, true, options);
    }
    const TWorkThread& w = *run.worker();
    const bool surveyed = waitForState(w, RunState::ReadyToTest);
    std::int64_t testStarted = 0;
    if (surveyed) {
        std::lock_guard g(uiLock);
        // Start is clicked on what the front end shows: the survey's end.
        EXPECT_TRUE(refreshRun(figures, run).readyToTest);
        const ProgressRecord& r = w.progress();
        figures.beginTest(testStarted = refreshTick(), r.TotalSize.load(), r.CurSize.load());
        EXPECT_TRUE(run.startTest());
    }
    const bool completed = surveyed && waitForState(w, RunState::Completed);
    stop = true;
    hammer.join();
    EXPECT_TRUE(surveyed) << "survey stuck, state " << static_cast<int>(w.state());
    EXPECT_TRUE(completed) << "test stuck, state " << static_cast<int>(w.state());

    // The last refresh shows the whole run, and a test time that leaves out
    // every pause taken in the test.
    const RefreshResult last = refreshRun(figures, run);
    EXPECT_TRUE(last.completed);
    EXPECT_EQ(buttonAndStatus(*run.state()), Said("&Close", "Work Completed"));
    EXPECT_EQ(figures.SPrFiles, Grouped(t.files));
    EXPECT_EQ(figures.SPrSize, Grouped(t.bytes));
    EXPECT_EQ(figures.STotalFiles, Grouped(t.files));
    EXPECT_LE(figures.Elapsed + pausedMs, refreshTick() - testStarted)
        << "test time " << figures.Elapsed << " ms with " << pausedMs << " ms paused";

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

// Runs until both phases have been hit `enough` times (bounded).
void hammerRounds(int readers, int enough) {
    HammerTree t;
    ScriptedFaults ledger;
    InstalledFaults installed(ledger);
    Hammering total;
    for (unsigned round = 0; round < 60; ++round) {
        if (total.pausesInSurvey >= enough && total.pausesInTest >= enough) break;
        SCOPED_TRACE(round);
        const std::int64_t bytesBefore = ledger.bytesRead();
        const int opensBefore = ledger.totalOpens();
        const Hammering h = hammeredRun(t, 1234 + round, readers);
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

TEST(PauseHammer, ThousandsOfPausesInBothPhasesLoseAndDoubleNothing) { hammerRounds(1, 2000); }

// The same with sixteen readers, every one of which must halt and go on.
TEST(PauseHammer, SixteenReadersLoseAndDoubleNothing) { hammerRounds(16, 500); }

}  // namespace
}  // namespace morvick::test
