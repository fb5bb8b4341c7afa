// The failure record: counts by operation and by item, the first 1,000
// kept, the feed a front end drains, and a reader that looks while the
// worker adds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "worker/failure_record.h"

namespace morvick::test {
namespace {

// Several readers record at once: a file's failures that follow each other
// on its own reader are one failed file, whatever another reader recorded in
// between; several writers at once lose no count.
TEST(FailureRecord, ReadersInterleavedCountEachFileOnce) {
    FailureRecord r;
    r.add(WalkPhase::Test, FailedOp::Evict, "/t/a", 5, "Input/output error", 0);
    r.add(WalkPhase::Test, FailedOp::Open, "/t/b", 13, "Permission denied", 1);
    r.add(WalkPhase::Test, FailedOp::Read, "/t/a", 5, "Input/output error", 0);
    r.add(WalkPhase::Test, FailedOp::Close, "/t/b", 5, "Input/output error", 1);
    EXPECT_EQ(r.failedFiles(WalkPhase::Test), 2);
    EXPECT_EQ(r.total(), 4);

    FailureRecord many;
    constexpr int kWriters = 8, kEach = 500;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kEach; ++i)
                many.add(WalkPhase::Test, FailedOp::Read, "/t/" + std::to_string(w) + "/" + std::to_string(i), 5,
                         "Input/output error", w);
        });
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(many.total(), kWriters * kEach);
    EXPECT_EQ(many.failedFiles(WalkPhase::Test), kWriters * kEach);
    EXPECT_EQ(many.count(FailedOp::Read), kWriters * kEach);
    EXPECT_EQ(many.keptCount(), FailureRecord::kKept);
}

TEST(FailureRecord, CountsOperationsAndFailedItemsPerPhase) {
    FailureRecord r;
    r.add(WalkPhase::Survey, FailedOp::List, "/t/locked/", 13, "Permission denied");
    r.add(WalkPhase::Survey, FailedOp::Stat, "/t/a", 5, "Input/output error");
    r.add(WalkPhase::Test, FailedOp::List, "/t/locked/", 13, "Permission denied");
    // One file failing twice in a row (eviction, then the read) is one file.
    r.add(WalkPhase::Test, FailedOp::Evict, "/t/b", 5, "Input/output error");
    r.add(WalkPhase::Test, FailedOp::Read, "/t/b", 5, "Input/output error");
    r.add(WalkPhase::Test, FailedOp::Open, "/t/c", 2, "No such file or directory");
    // The same file again later in the walk (it matched a second mask).
    r.add(WalkPhase::Test, FailedOp::Open, "/t/b", 13, "Permission denied");

    EXPECT_EQ(r.total(), 7);
    EXPECT_EQ(r.count(FailedOp::List), 2);
    EXPECT_EQ(r.count(FailedOp::Stat), 1);
    EXPECT_EQ(r.count(FailedOp::Open), 2);
    EXPECT_EQ(r.count(FailedOp::Read), 1);
    EXPECT_EQ(r.count(FailedOp::Evict), 1);
    EXPECT_EQ(r.failedDirectories(WalkPhase::Survey), 1);
    EXPECT_EQ(r.failedFiles(WalkPhase::Survey), 1);
    EXPECT_EQ(r.failedDirectories(WalkPhase::Test), 1);
    EXPECT_EQ(r.failedFiles(WalkPhase::Test), 3);

    ASSERT_EQ(r.keptCount(), 7u);
    const Failure& f = r.kept(4);
    EXPECT_EQ(f.path, "/t/b");
    EXPECT_EQ(f.op, FailedOp::Read);
    EXPECT_EQ(f.phase, WalkPhase::Test);
    EXPECT_EQ(f.code, 5);
    EXPECT_EQ(f.error, "Input/output error");
}

TEST(FailureRecord, OperationNames) {
    EXPECT_EQ(failedOpName(FailedOp::List), "list");
    EXPECT_EQ(failedOpName(FailedOp::Stat), "stat");
    EXPECT_EQ(failedOpName(FailedOp::Open), "open");
    EXPECT_EQ(failedOpName(FailedOp::Read), "read");
    EXPECT_EQ(failedOpName(FailedOp::Evict), "evict");
}

TEST(FailureRecord, KeepsTheFirstThousandAndCountsEveryOne) {
    FailureRecord r;
    const int n = 2500;
    for (int i = 0; i < n; ++i) r.add(WalkPhase::Test, FailedOp::Open, "/f" + std::to_string(i), 5, "e");
    EXPECT_EQ(r.total(), n);
    EXPECT_EQ(r.failedFiles(WalkPhase::Test), n);
    ASSERT_EQ(r.keptCount(), FailureRecord::kKept);
    EXPECT_EQ(r.kept(0).path, "/f0");
    EXPECT_EQ(r.kept(FailureRecord::kKept - 1).path, "/f999");
    const std::vector<Failure> copy = r.keptCopy();
    ASSERT_EQ(copy.size(), FailureRecord::kKept);
    EXPECT_EQ(copy[500].path, "/f500");
}

TEST(FailureRecord, FeedHandsEachFailureOverOnceAndCountsWhatItCouldNotHold) {
    FailureRecord r;
    std::vector<Failure> got;
    EXPECT_EQ(r.takeNew(got), 0);
    EXPECT_TRUE(got.empty());

    r.add(WalkPhase::Survey, FailedOp::List, "/d/", 5, "e");
    r.add(WalkPhase::Survey, FailedOp::Stat, "/d/x", 5, "e");
    EXPECT_EQ(r.takeNew(got), 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].path, "/d/");
    EXPECT_EQ(got[1].path, "/d/x");
    EXPECT_EQ(r.takeNew(got), 0);
    EXPECT_TRUE(got.empty());

    // A reader that did not come by for a long time misses the overflow, and
    // is told how much it missed.
    const std::size_t extra = 7;
    for (std::size_t i = 0; i < FailureRecord::kFeedLimit + extra; ++i)
        r.add(WalkPhase::Test, FailedOp::Read, "/r" + std::to_string(i), 5, "e");
    EXPECT_EQ(r.takeNew(got), static_cast<std::int64_t>(extra));
    ASSERT_EQ(got.size(), FailureRecord::kFeedLimit);
    EXPECT_EQ(got.front().path, "/r0");
    EXPECT_EQ(r.takeNew(got), 0);
    EXPECT_TRUE(got.empty());
}

// A lossless feed (a front end writing a log) misses none: the writers wait
// for room while the reader is slow, and go on at once when it is turned off.
TEST(FailureRecord, LosslessFeedMissesNoneAndLetsWritersGoWhenTurnedOff) {
    FailureRecord r;
    r.setLosslessFeed(true);
    const std::int64_t n = 3 * FailureRecord::kFeedLimit + 5;
    std::atomic<std::int64_t> added{0};
    std::thread writer([&] {
        for (std::int64_t i = 0; i < n; ++i) {
            r.add(WalkPhase::Test, FailedOp::Open, "/f" + std::to_string(i), 13, "e");
            added.store(i + 1);
        }
    });
    std::vector<Failure> got;
    std::int64_t received = 0, missed = 0;
    while (received + missed < n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        missed += r.takeNew(got);
        for (const Failure& f : got) EXPECT_EQ(f.path, "/f" + std::to_string(received++));
    }
    writer.join();
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(received, n);

    // Full again, then turned off: the waiting writer goes on and the rest
    // is counted as missed, as without the mode.
    std::thread second([&] {
        for (std::size_t i = 0; i < FailureRecord::kFeedLimit + 3; ++i) r.add(WalkPhase::Test, FailedOp::Open, "/g", 13, "e");
    });
    while (r.total() < n + static_cast<std::int64_t>(FailureRecord::kFeedLimit))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    r.setLosslessFeed(false);
    second.join();
    EXPECT_EQ(r.takeNew(got), 3);
    EXPECT_EQ(got.size(), FailureRecord::kFeedLimit);
}

// A reader that looks while the worker adds sees complete entries only, in
// order, and every failure exactly once through the feed (or counted as
// missed). Run under TSan this also checks that no access races.
TEST(FailureRecord, ReaderLooksWhileTheWorkerAdds) {
    FailureRecord r;
    const int n = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < n; ++i)
            r.add(i % 2 ? WalkPhase::Test : WalkPhase::Survey, i % 3 ? FailedOp::Read : FailedOp::List,
                  "/p" + std::to_string(i), i, "error " + std::to_string(i));
        done.store(true, std::memory_order_release);
    });

    std::vector<Failure> got;
    std::int64_t seen = 0;  // the next code expected from the feed
    std::int64_t received = 0;
    std::int64_t missed = 0;
    std::int64_t lastTotal = 0;
    bool finished = false;
    while (!finished) {
        finished = done.load(std::memory_order_acquire);
        const std::int64_t total = r.total();
        EXPECT_GE(total, lastTotal);
        lastTotal = total;
        const std::size_t k = r.keptCount();
        ASSERT_LE(k, FailureRecord::kKept);
        if (k > 0) {
            const Failure& f = r.kept(k - 1);
            ASSERT_EQ(f.path, "/p" + std::to_string(k - 1));
            ASSERT_EQ(f.error, "error " + std::to_string(k - 1));
        }
        missed += r.takeNew(got);
        for (const Failure& f : got) {
            // After a gap the feed goes on from where it was cut off.
            if (f.code != seen) {
                ASSERT_GT(f.code, seen);
                seen = f.code;
            }
            ASSERT_EQ(f.path, "/p" + std::to_string(seen));
            ++seen;
            ++received;
        }
    }
    writer.join();
    missed += r.takeNew(got);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(r.total(), n);
    EXPECT_EQ(r.count(FailedOp::List) + r.count(FailedOp::Read), n);
    EXPECT_EQ(r.keptCount(), FailureRecord::kKept);
    EXPECT_EQ(received + missed, n);
}

}  // namespace
}  // namespace morvick::test
