// The worker's life: created halted, waits for Start, halts and resumes
// mid-file, ends in Completed, and stops on the pattern limit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/fault_hooks.h"
#include "platform/tick.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "worker/file_time_histogram.h"
#include "worker/progress_record.h"
#include "worker/run_session.h"

namespace morvick::test {
namespace {

using namespace std::chrono_literals;

// A worker made outside a session cannot be driven, and does nothing.
TEST(Worker, DoesNothingOutsideASession) {
    TempTree t;
    t.fileOfSize("f", 10);
    TWorkThread w(t.root(), {"*.*"}, true);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(w.state(), RunState::Idle);
    EXPECT_EQ(totalsOf(w), Totals{});
    EXPECT_EQ(w.progress().CurFile(), "");
    EXPECT_FALSE(w.progress().SurveyDone.load());
}

TEST(Worker, WaitsInReadyToTestUntilStateChanges) {
    TempTree t;
    t.fileOfSize("f", 10);
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    EXPECT_TRUE(w.progress().SurveyDone.load());
    // Neither Pause nor Continue starts the test; only Start does.
    EXPECT_FALSE(run.pause());
    EXPECT_FALSE(run.continueRun());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(w.state(), RunState::ReadyToTest);
    EXPECT_EQ(w.progress().PrFiles.load(), 0);
    ASSERT_TRUE(runTest(run));
    const Totals done = totalsOf(w);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(w.state(), RunState::Completed);
    EXPECT_EQ(totalsOf(w), done);
    EXPECT_TRUE(w.finished() || w.waitForPhaseEnd(1s));
}

// Start is taken only where the survey has ended, and only once.
TEST(Worker, StartOnlyFromReadyToTest) {
    TempTree t;
    t.fileOfSize("f", 10);
    RunSession none;
    EXPECT_FALSE(none.startTest());
    EXPECT_FALSE(none.pause());
    EXPECT_FALSE(none.continueRun());
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(run.startTest());
    ASSERT_TRUE(waitForState(w, RunState::Completed));
    EXPECT_FALSE(run.startTest());
    EXPECT_EQ(w.state(), RunState::Completed);
    EXPECT_EQ(w.progress().PrSize.load(), 10);
}

// A Pause that lands after the phase ended is refused and halts nothing.
TEST(Worker, LatePauseIsRefused) {
    TempTree t;
    t.fileOfSize("f", 10);
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    EXPECT_FALSE(run.pause());
    EXPECT_EQ(w.state(), RunState::ReadyToTest);
    ASSERT_TRUE(runTest(run));
    EXPECT_FALSE(run.pause());
    EXPECT_EQ(w.state(), RunState::Completed);
}

// Holds every read of one file until released; counts reads.
class ReadGate : public platform::FaultHooks {
public:
    explicit ReadGate(std::int64_t holdAtRead) : holdAt_(holdAtRead) { platform::installFaultHooks(this); }
    ~ReadGate() override {
        release();
        platform::installFaultHooks(nullptr);
    }
    int readFile(platform::FileHandle, std::uint32_t&) override {
        std::unique_lock lk(m_);
        ++reads_;
        cv_.notify_all();
        cv_.wait(lk, [&] { return open_ || reads_ < holdAt_; });
        return 0;
    }
    bool waitForReads(std::int64_t n) {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, 10s, [&] { return reads_ >= n; });
    }
    std::int64_t reads() {
        std::lock_guard g(m_);
        return reads_;
    }
    void release() {
        std::lock_guard g(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::int64_t holdAt_;
    std::int64_t reads_ = 0;
    bool open_ = false;
};

// Counts the worker's readings of the fine clock (platform/tick.h), passing
// each through to the steady clock. Between two reads of one file the worker
// reads that clock only where it halts (RunControl's checkpoint: the halt's
// start), so a reading taken after a held read was let go shows the worker
// at its halt; a worker that did not halt has by then made every read of the
// file and come to its close, where it reads the clock next. Readings on the
// installing thread (the test's own) are not counted.
class WorkerClockReadings {
public:
    WorkerClockReadings() {
        {
            std::lock_guard g(m_);
            count_ = 0;
            tester_ = std::this_thread::get_id();
        }
        platform::setFineClockSourceForTesting(&read);
    }
    ~WorkerClockReadings() { platform::setFineClockSourceForTesting(nullptr); }
    WorkerClockReadings(const WorkerClockReadings&) = delete;
    WorkerClockReadings& operator=(const WorkerClockReadings&) = delete;

    std::uint64_t count() {
        std::lock_guard g(m_);
        return count_;
    }
    // False when the worker made no reading past `seen` within 10 s.
    bool waitForMoreThan(std::uint64_t seen) {
        std::unique_lock lk(m_);
        return cv_.wait_for(lk, 10s, [&] { return count_ > seen; });
    }

private:
    static std::uint64_t read() {
        {
            std::lock_guard g(m_);
            if (std::this_thread::get_id() != tester_) ++count_;
        }
        cv_.notify_all();
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
    static inline std::mutex m_;
    static inline std::condition_variable cv_;
    static inline std::uint64_t count_ = 0;
    static inline std::thread::id tester_;
};

TEST(Worker, PauseHaltsMidFileAndContinueGoesOnThere) {
    TempTree t;
    t.fileOfSize("big", 20 * 65535);
    WorkerClockReadings clock;
    ReadGate gate(3);  // the third read waits until released
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.*"}, false);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(run.startTest());
    ASSERT_TRUE(gate.waitForReads(3));
    ASSERT_TRUE(run.pause());
    EXPECT_FALSE(run.pause());
    EXPECT_FALSE(run.startTest());
    const std::uint64_t held = clock.count();
    gate.release();  // the read in flight finishes; the next one must wait
    // The worker's next clock reading is its halt's start: by then it has
    // made no fourth read, nor will while paused.
    ASSERT_TRUE(clock.waitForMoreThan(held)) << "the worker neither halted nor went on";
    EXPECT_EQ(gate.reads(), 3);
    EXPECT_EQ(w.progress().CurRead.load(), 3 * 65535);
    EXPECT_EQ(w.state(), RunState::Paused);
    // The pause lasts well over 300 ms; none of it may count as reading.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(gate.reads(), 3);
    ASSERT_EQ(run.continueRun(), RunState::Testing);  // the phase it was paused in
    EXPECT_FALSE(run.continueRun());
    ASSERT_TRUE(waitForState(w, RunState::Completed));
    EXPECT_EQ(w.progress().PrSize.load(), 20 * 65535);
    EXPECT_EQ(w.progress().PrFiles.load(), 1);
    // Pauses are left out of the precise test time and the file's time. A
    // 1.3 MB read from a fresh file takes a few ms; the bound is far above
    // that and far below the pause.
    constexpr std::uint64_t kBoundNs = 200'000'000;
    EXPECT_EQ(w.fileTimes().count(), 1u);
    EXPECT_LT(w.fileTimes().maxNs(), kBoundNs);
    EXPECT_LT(w.testNs(), kBoundNs);
}

// While paused the test time stands still, as a report saved then or a
// history line written then reads it; after Continue it goes on from there.
TEST(Worker, TestTimeStandsStillWhilePaused) {
    TempTree t;
    t.fileOfSize("big", 20 * 65535);
    ReadGate gate(3);
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.*"}, false);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(run.startTest());
    ASSERT_TRUE(gate.waitForReads(3));
    ASSERT_TRUE(run.pause());
    gate.release();
    // Once the worker has halted (the read in flight returned), two looks
    // 100 ms apart see one time.
    std::uint64_t first = w.testNs(), second = 0;
    for (int tries = 0; tries < 40; ++tries) {
        std::this_thread::sleep_for(100ms);
        second = w.testNs();
        if (second == first) break;
        first = second;
    }
    EXPECT_EQ(second, first) << "the test time grows while paused";
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(w.testNs(), first);
    ASSERT_EQ(run.continueRun(), RunState::Testing);
    ASSERT_TRUE(waitForState(w, RunState::Completed));
    EXPECT_GE(w.testNs(), first);
}

// Discarding never waits, even for a read that does not come back.
TEST(Worker, DiscardDuringAStuckReadReturnsAtOnce) {
    TempTree t;
    t.fileOfSize("stuck", 100);
    // The discarded thread comes back through the hooks after the test has
    // ended, so they must outlive it: kept reachable, never destroyed.
    static ReadGate* gate = new ReadGate(1);
    RunSession run;
    ASSERT_TRUE(runSurvey(started(run, t.root(), {"*.*"}, false)));
    ASSERT_TRUE(run.startTest());
    ASSERT_TRUE(gate->waitForReads(1));
    const auto start = std::chrono::steady_clock::now();
    run.stop();
    run.discard();
    EXPECT_FALSE(run.active());
    // The read is held until the end: waiting for it would take for ever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    platform::installFaultHooks(nullptr);
    gate->release();
}

// The last file's three values are written without a lock: a reader that
// takes them while the worker writes never sees two files mixed, and never
// takes one file twice.
TEST(ProgressRecord, LastFileIsNeverTornNorTakenTwice) {
    ProgressRecord r;
    constexpr std::uint64_t kFiles = 200000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (std::uint64_t i = 1; i <= kFiles; ++i)
            r.setLastFile(LastFileTiming{i, i + 1, static_cast<std::int64_t>(3 * i)});
        done = true;
    });
    std::uint64_t previous = 0, taken = 0;
    for (bool last = false; !last;) {
        last = done.load();
        if (auto t = r.takeLastFile()) {
            ASSERT_EQ(t->end, t->start + 1);
            ASSERT_EQ(t->size, static_cast<std::int64_t>(3 * t->start));
            ASSERT_GT(t->start, previous);
            previous = t->start;
            ++taken;
        }
    }
    worker.join();
    EXPECT_EQ(previous, kFiles);  // the last write is the one left to take
    EXPECT_GT(taken, 0u);
    EXPECT_FALSE(r.takeLastFile());
    EXPECT_EQ(r.LastStart(), 0u);
    r.setLastFile(LastFileTiming{7, 9, 1});
    EXPECT_EQ(r.LastStart(), 7u);
    EXPECT_EQ(r.LastEnd(), 9u);
    EXPECT_TRUE(r.takeLastFile());
    EXPECT_EQ(r.LastEnd(), 0u);
}

TEST(FileTimeHistogram, PercentilesWithinABucketOfTheTruth) {
    std::mt19937_64 rng(42);
    std::lognormal_distribution<double> dist(10.0, 2.0);
    FileTimeHistogram h;
    std::vector<std::uint64_t> values;
    for (int i = 0; i < 20000; ++i) {
        const auto v = static_cast<std::uint64_t>(dist(rng));
        values.push_back(v);
        h.record(v);
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ(h.count(), values.size());
    EXPECT_EQ(h.minNs(), values.front());
    EXPECT_EQ(h.maxNs(), values.back());
    EXPECT_EQ(h.percentileNs(100), values.back());
    for (double p : {1.0, 50.0, 90.0, 99.0, 99.9}) {
        const std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100 * values.size()));
        const double truth = static_cast<double>(values[rank - 1]);
        const double got = static_cast<double>(h.percentileNs(p));
        EXPECT_LE(got, truth) << p;
        EXPECT_GE(got, truth * (1 - 1.0 / 128) - 1) << p;
    }
    FileTimeHistogram empty;
    EXPECT_EQ(empty.percentileNs(50), 0u);
    EXPECT_EQ(empty.minNs(), 0u);
}

// Times far apart leave the powers of two between them empty, and the
// largest time there is still has its bucket.
TEST(FileTimeHistogram, TimesFarApartAndTheLargestThereIs) {
    FileTimeHistogram h;
    for (int i = 0; i < 3; ++i) h.record(100);
    h.record(std::uint64_t{1} << 40);
    h.record(UINT64_MAX);
    EXPECT_EQ(h.percentileNs(50), 100u);
    EXPECT_EQ(h.percentileNs(80), std::uint64_t{1} << 40);
    EXPECT_EQ(h.percentileNs(100), UINT64_MAX);
    EXPECT_EQ(h.minNs(), 100u);
}

// A reader may look while the worker records into buckets it had not used
// before (run under ThreadSanitizer in CI).
TEST(FileTimeHistogram, ReaderLooksWhileTimesSpreadOut) {
    FileTimeHistogram h;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint64_t v = 1; v < (std::uint64_t{1} << 50); v = v * 3 / 2 + 1) h.record(v);
        done = true;
    });
    std::uint64_t lastCount = 0;
    while (!done) {
        const std::uint64_t n = h.count();
        EXPECT_GE(n, lastCount);
        lastCount = n;
        if (n > 0) {
            // In this order: the maximum only grows, so read after it holds.
            const std::uint64_t median = h.percentileNs(50);
            EXPECT_LE(median, h.maxNs());
        }
    }
    writer.join();
    EXPECT_GT(h.percentileNs(99), h.percentileNs(1));
}

// Several readers recording at once: every time counted, in the rows that
// they make at the same moment, and the sum and extremes exact, as one
// recording thread would have them.
TEST(FileTimeHistogram, SeveralRecordersLoseNothing) {
    FileTimeHistogram shared, alone;
    constexpr int kThreads = 8;
    constexpr std::uint64_t kEach = 20000;
    const auto timeOf = [](int t, std::uint64_t i) { return (i * 7919 + static_cast<std::uint64_t>(t)) << (i % 40); };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (std::uint64_t i = 1; i <= kEach; ++i) shared.recordShared(timeOf(t, i));
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
        for (std::uint64_t i = 1; i <= kEach; ++i) alone.record(timeOf(t, i));
    EXPECT_EQ(shared.count(), alone.count());
    EXPECT_EQ(shared.sumNs(), alone.sumNs());
    EXPECT_EQ(shared.minNs(), alone.minNs());
    EXPECT_EQ(shared.maxNs(), alone.maxNs());
    for (double p : {1.0, 25.0, 50.0, 90.0, 99.9}) EXPECT_EQ(shared.percentileNs(p), alone.percentileNs(p)) << p;
}

}  // namespace
}  // namespace morvick::test
