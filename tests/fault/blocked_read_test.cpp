// A read, or a directory open, that hangs for a long time, as on a dead
// network share: Pause and discarding the worker return at once, a paused
// worker halts where it is once the read comes back, and a discarded one ends
// without going on with the run or touching what its owner had.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.h"
#include "tests/fault/gate.h"
#include "tests/fault/scripted_faults.h"
#include "tests/fault/thread_census.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "display/run_figures.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A call that must not block, however long the worker is stuck.
constexpr auto kAtOnce = 100ms;

template <class F>
Clock::duration timed(F f) {
    const auto from = Clock::now();
    f();
    return Clock::now() - from;
}

constexpr std::int64_t kStuck = 200000;
constexpr std::int64_t kAfter = 3000;

struct StuckShare {
    TempTree tree;
    std::string stuck, after;
    ScriptedFaults faults;
    Gate gate;
    std::atomic<bool> secondReadReturned{false};
    std::atomic<int> readsAfterGate{0};

    // The second read of the stuck file hangs until the gate opens.
    StuckShare() {
        stuck = tree.fileOfSize("1-stuck.bin", kStuck);
        after = tree.fileOfSize("sub/2-after.bin", kAfter);
        faults.onReadFile = [this](const std::string& p, int readNo, std::uint32_t&) {
            if (secondReadReturned) ++readsAfterGate;
            if (p == stuck && readNo == 2) gate.arriveAndWait();
            return 0;
        };
        faults.onFileRead = [this](const std::string& p, std::int64_t) {
            if (p == stuck && faults.bytesReadOf(p) == 2 * 65535) secondReadReturned = true;
        };
    }
};

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(BlockedRead, PauseReturnsAtOnceAndTheWorkerHaltsWhereItIs) {
    StuckShare s;
    InstalledFaults installed(s.faults);
    OpenOnExit release(s.gate);
    RunSession run;
    TWorkThread& w = started(run, s.tree.root(), {"*.bin"}, true);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(run.startTest());
    ASSERT_TRUE(s.gate.waitArrived()) << "never reached the stuck read";

    bool paused = false;
    EXPECT_LT(timed([&] { paused = run.pause(); }), kAtOnce);
    EXPECT_TRUE(paused);
    EXPECT_EQ(w.state(), RunState::Paused);
    // The record stays readable while the read hangs.
    EXPECT_LT(timed([&] { (void)takeTestSample(w.progress()); (void)w.progress().CurFile(); }), kAtOnce);

    s.gate.open();
    ASSERT_TRUE(eventually([&] { return w.progress().CurRead.load() == 2 * 65535; }));
    // Halted mid-file: no further read, no next file, while paused.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.readsAfterGate.load(), 0);
    EXPECT_EQ(s.faults.opensOf(s.after), 0);
    EXPECT_EQ(w.progress().CurRead.load(), 2 * 65535);

    ASSERT_TRUE(run.continueRun());
    ASSERT_TRUE(waitForState(w, RunState::Completed));
    const Totals r = totalsOf(w);
    EXPECT_EQ(r.prFiles, 2);
    EXPECT_EQ(r.prSize, kStuck + kAfter);
}

TEST(BlockedRead, DiscardReturnsAtOnceAndTheWorkerEndsAloneLater) {
    const int threadsBefore = liveThreads();
    StuckShare s;
    {
        InstalledFaults installed(s.faults);
        OpenOnExit release(s.gate);
        auto masks = std::make_unique<std::vector<std::string>>(std::vector<std::string>{"*.bin"});
        RunSession run;
        ASSERT_TRUE(runSurvey(started(run, s.tree.root(), *masks, true)));
        ASSERT_TRUE(run.startTest());
        ASSERT_TRUE(s.gate.waitArrived()) << "never reached the stuck read";

        // As an interrupted command line does: stop, then discard. The
        // owner's list goes too; under AddressSanitizer any later touch of
        // either is caught.
        EXPECT_LT(timed([&] {
                      run.stop();
                      run.discard();
                  }),
                  kAtOnce);
        masks.reset();
        EXPECT_GT(liveThreads(), threadsBefore) << "the stuck thread cannot have ended yet";

        s.gate.open();
        ASSERT_TRUE(waitForThreadsAtMost(threadsBefore, 10s)) << "the discarded worker never ended";
        // The read in hand came back; nothing after it was done.
        EXPECT_TRUE(s.secondReadReturned);
        EXPECT_EQ(s.readsAfterGate.load(), 0);
        EXPECT_EQ(s.faults.opensOf(s.after), 0);
    }
}

// The worker hands its current item to readers only when one has looked
// since the last hand-over: a reader still sees the exact item of a halted
// worker, and the file of a long read once it has looked during that read.
TEST(CurrentItem, ExactWhenHaltedAndFollowsALongRead) {
    TempTree tree;
    tree.fileOfSize("a.bin", 10);
    tree.fileOfSize("b.bin", 10);
    tree.fileOfSize("d.bin", 10);
    // Read last, after a file of the start directory took the reader's look.
    const std::string longFile = tree.fileOfSize("sub/long.bin", 300000);
    ScriptedFaults faults;
    RunSession run;
    std::atomic<bool> testing{false};
    std::mutex seenMutex;
    std::vector<std::string> seen;  // the survey's files of the start directory, in listing order
    faults.onListEntry = [&](const std::string& dir, platform::DirEntry& e) {
        if (testing || dir != tree.root() + platform::kDirSeparator || (e.attributes & platform::kAttrDirectory))
            return true;
        std::lock_guard g(seenMutex);
        seen.emplace_back(e.name);
        // Halt as the third file is listed: the last one counted is the
        // second, which no reader has looked for (the first went out at once).
        if (seen.size() == 3) run.pause();
        return true;
    };
    Gate inRead2, inRead4;
    faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
        if (p == longFile && readNo == 2) inRead2.arriveAndWait();
        if (p == longFile && readNo == 4) inRead4.arriveAndWait();
        return 0;
    };
    InstalledFaults installed(faults);
    OpenOnExit release2(inRead2), release4(inRead4);
    TWorkThread& w = started(run, tree.root(), {"*.bin"}, true);
    ASSERT_TRUE(waitForState(w, RunState::Paused));
    std::string second;
    {
        std::lock_guard g(seenMutex);
        ASSERT_EQ(seen.size(), 3u);
        second = seen[1];
    }
    EXPECT_TRUE(eventually([&] { return w.progress().CurFile() == second; })) << w.progress().CurFile();
    EXPECT_EQ(w.progress().CurDir(), tree.root() + platform::kDirSeparator);

    ASSERT_EQ(run.continueRun(), RunState::Calculating);
    ASSERT_TRUE(runSurvey(w));
    EXPECT_EQ(w.progress().CurFile(), "long.bin");  // the last one listed
    testing = true;
    ASSERT_TRUE(run.startTest());
    ASSERT_TRUE(inRead2.waitArrived());
    (void)w.progress().CurFile();  // a look, in the middle of the long file
    inRead2.open();
    ASSERT_TRUE(inRead4.waitArrived());
    EXPECT_EQ(w.progress().CurFile(), "long.bin");
    inRead4.open();
    ASSERT_TRUE(waitForState(w, RunState::Completed));
    EXPECT_EQ(w.progress().CurFile(), "long.bin");
    EXPECT_EQ(w.progress().PrSize.load(), 300030);
}

TEST(BlockedDirectoryOpen, PauseAndDiscardReturnAtOnceDuringTheSurvey) {
    const int threadsBefore = liveThreads();
    TempTree tree;
    tree.fileOfSize("sub/x.bin", 10);
    tree.fileOfSize("sub2/y.bin", 10);
    ScriptedFaults faults;
    Gate gate;
    std::atomic<int> opensAfter{0};
    std::atomic<bool> released{false};
    const std::string sub = tree.path("sub/");
    faults.onOpenDirectory = [&](const std::string& d) {
        if (released) ++opensAfter;
        if (d == sub) {
            gate.arriveAndWait();
            released = true;
        }
        return 0;
    };
    {
        InstalledFaults installed(faults);
        OpenOnExit release(gate);
        RunSession run;
        started(run, tree.root(), {"*.*"}, true);
        ASSERT_TRUE(gate.waitArrived());
        bool paused = false;
        EXPECT_LT(timed([&] { paused = run.pause(); }), kAtOnce);
        EXPECT_TRUE(paused);
        EXPECT_LT(timed([&] { run.discard(); }), kAtOnce);
        gate.open();
        ASSERT_TRUE(waitForThreadsAtMost(threadsBefore, 10s));
        EXPECT_EQ(opensAfter.load(), 0) << "the discarded worker went on walking";
    }
}

// However the run stands when it is discarded, its thread ends.
TEST(Discard, ThreadEndsFromEveryPlaceOfTheRun) {
    TempTree tree;
    tree.fileOfSize("a/f.bin", 300000);
    tree.fileOfSize("b/g.bin", 10);
    enum class Where { NeverResumed, Surveying, PausedInSurvey, ReadyToTest, PausedMidFile, Completed };
    for (Where where : {Where::NeverResumed, Where::Surveying, Where::PausedInSurvey, Where::ReadyToTest,
                        Where::PausedMidFile, Where::Completed}) {
        SCOPED_TRACE(static_cast<int>(where));
        const int threadsBefore = liveThreads();
        ScriptedFaults faults;
        RunSession run;
        // Pauses from the worker's own side, at a known place.
        faults.onListEntry = [&](const std::string&, platform::DirEntry&) {
            if (where == Where::PausedInSurvey) run.pause();
            return true;
        };
        faults.onReadFile = [&](const std::string&, int readNo, std::uint32_t&) {
            if (where == Where::PausedMidFile && readNo == 2) run.pause();
            return 0;
        };
        InstalledFaults installed(faults);
        // A worker that no session started: made, never run, dropped.
        auto idle = std::make_unique<TWorkThread>(tree.root(), std::vector<std::string>{"*.*"}, true);
        if (where != Where::NeverResumed) started(run, tree.root(), {"*.*"}, true);
        switch (where) {
            case Where::NeverResumed:
            case Where::Surveying: break;
            case Where::PausedInSurvey: ASSERT_TRUE(waitForState(*run.worker(), RunState::Paused)); break;
            case Where::ReadyToTest: ASSERT_TRUE(runSurvey(*run.worker())); break;
            case Where::PausedMidFile:
                ASSERT_TRUE(runSurvey(*run.worker()));
                ASSERT_TRUE(run.startTest());
                ASSERT_TRUE(waitForState(*run.worker(), RunState::Paused));
                break;
            case Where::Completed:
                ASSERT_TRUE(runSurvey(*run.worker()));
                ASSERT_TRUE(runTest(run));
                break;
        }
        EXPECT_LT(timed([&] {
                      idle.reset();
                      run.discard();
                  }),
                  kAtOnce);
        EXPECT_TRUE(waitForThreadsAtMost(threadsBefore, 10s)) << "a discarded worker is left running";
    }
}

}  // namespace
}  // namespace morvick::test
