// The speed graph's data: its bounds on a million files, that the slowest and
// the failed files are always in the sample, the throughput buckets' merging
// and spreading, and the hand-over of the sample between the worker's thread
// and the front end's.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "display/speed_chart_data.h"

namespace morvick {
namespace {

// A made-up read test of `count` files, the same on every call: sizes from
// 0 to about 4 MB, times that go with them, one file in 1,000 failed.
class SyntheticRun {
public:
    explicit SyntheticRun(std::uint64_t seed = 12345) : state_(seed) {}

    FileOutcome next() {
        const std::uint64_t i = index_++;
        std::snprintf(path_, sizeof path_, "/share/dir%04llu/file%07llu.bin",
                      static_cast<unsigned long long>(i / 1000), static_cast<unsigned long long>(i));
        FileOutcome f;
        f.path = path_;
        f.size = static_cast<std::int64_t>(draw() % 4'000'000);
        f.bytes = f.size;
        f.ns = 5'000 + draw() % 50'000'000;
        if (i % 1000 == 999) {
            f.failed = true;
            f.op = (i / 1000) % 2 ? FailedOp::Read : FailedOp::Open;
            f.error = "Input/output error";
            if (f.op == FailedOp::Open) {
                f.bytes = 0;
                f.ns = 0;
            } else {
                f.bytes = f.size / 2;
            }
        }
        return f;
    }
    std::uint64_t index() const { return index_; }

private:
    std::uint64_t draw() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return state_ >> 17;
    }
    std::uint64_t state_;
    std::uint64_t index_ = 0;
    char path_[64];
};

std::string pathOf(std::uint64_t i) {
    char p[64];
    std::snprintf(p, sizeof p, "/share/dir%04llu/file%07llu.bin", static_cast<unsigned long long>(i / 1000),
                  static_cast<unsigned long long>(i));
    return p;
}

std::set<std::string> pathsOf(const SampledPoints& points) {
    std::set<std::string> out;
    points.forEach([&](const SpeedPoint& p) { out.insert(p.path); });
    return out;
}

// A million files through the observer as a run's worker would give them,
// with a refresh every 1,000 files; the test time grows 0.1 ms a file.
TEST(SpeedChartData, StaysBoundedAndKeepsTheSlowestOfAMillionFiles) {
    constexpr std::uint64_t kFiles = 1'000'000;
    const SampleLimits limits;
    SpeedChartData data(limits);
    std::shared_ptr<FileObserver> observer = data.observeNewRun();
    data.beginTest();

    // The truth to hold the sample to: every file's two keys.
    struct Keys {
        double speed;
        double negNs;
        bool rankedBySpeed;
        std::uint64_t i;
    };
    std::vector<Keys> keys;
    keys.reserve(kFiles);
    std::vector<std::string> firstFailed;
    std::int64_t bytes = 0;
    std::size_t memoryAtTenth = 0;
    SyntheticRun run;
    for (std::uint64_t i = 0; i < kFiles; ++i) {
        const FileOutcome f = run.next();
        observer->fileDone(f);
        bytes += f.bytes;
        const bool ranked = !f.failed && f.bytes > 0 && f.ns > 0;
        keys.push_back({ranked ? static_cast<double>(f.bytes) * 1e9 / static_cast<double>(f.ns) : 0.0,
                        -static_cast<double>(f.ns), ranked, i});
        if (f.failed && firstFailed.size() < limits.failed) firstFailed.emplace_back(f.path);
        if (i % 1000 == 999) {
            data.refresh(static_cast<std::int64_t>((i + 1) / 10), bytes, i + 1 == kFiles);
            if (i + 1 == kFiles / 10) memoryAtTenth = data.memoryBytes();
        }
    }

    EXPECT_EQ(data.filesSeen(), kFiles);
    EXPECT_EQ(data.failedSeen(), kFiles / 1000);
    const SampledPoints& points = data.points();
    EXPECT_LE(points.size(), limits.total());
    EXPECT_GE(points.size(), limits.uniform);
    const std::set<std::string> sampled = pathsOf(points);
    EXPECT_EQ(sampled.size(), points.size());

    // The 100 slowest by speed (ties: the earlier file) and by time are all in.
    const auto expectSlowest = [&](auto key, bool onlyRanked, const char* what) {
        std::vector<Keys> ranked;
        for (const Keys& k : keys)
            if (!onlyRanked || k.rankedBySpeed) ranked.push_back(k);
        std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(limits.slowest), ranked.end(),
                          [&](const Keys& a, const Keys& b) { return key(a) < key(b) || (key(a) == key(b) && a.i < b.i); });
        for (std::size_t n = 0; n < limits.slowest; ++n)
            EXPECT_TRUE(sampled.count(pathOf(ranked[n].i))) << what << " #" << n << ": " << pathOf(ranked[n].i);
    };
    expectSlowest([](const Keys& k) { return k.speed; }, true, "slowest by speed");
    expectSlowest([](const Keys& k) { return k.negNs; }, false, "longest time");
    for (const std::string& p : firstFailed) EXPECT_TRUE(sampled.count(p)) << "failed file " << p;

    // The uniform part spreads over the whole run: each tenth of the files
    // has about a tenth of the successful points.
    std::vector<int> perTenth(10, 0);
    points.forEach([&](const SpeedPoint& p) {
        if (!p.failed) ++perTenth[std::stoull(p.path.substr(p.path.size() - 11, 7)) * 10 / kFiles];
    });
    for (int n : perTenth) {
        EXPECT_GT(n, 350);
        EXPECT_LT(n, 560);
    }
    // Each point carries what the hover text names.
    points.forEach([&](const SpeedPoint& p) {
        if (p.failed) {
            EXPECT_EQ(p.error, "Input/output error");
        } else if (p.ns > 0 && p.bytes > 0) {
            EXPECT_DOUBLE_EQ(p.bytesPerSecond, static_cast<double>(p.bytes) * 1e9 / static_cast<double>(p.ns));
        }
    });

    // The buckets cover the whole test, from its start to its 100,000 ms.
    const ThroughputTimeline& t = data.timeline();
    EXPECT_LE(t.bucketCount(), t.capacity());
    EXPECT_GT(t.bucketCount(), t.capacity() / 2);
    EXPECT_EQ(t.bucketWidthMs(), 200);
    const auto line = t.points();
    ASSERT_EQ(line.size(), t.bucketCount());
    EXPECT_DOUBLE_EQ(line.front().endSeconds, 0.2);
    EXPECT_DOUBLE_EQ(line.back().endSeconds, 100.0);
    EXPECT_NEAR(line.back().averageMbPerSecond, static_cast<double>(bytes) / 100.0 / 1e6, 1e-6);

    // The memory does not grow with the run: a tenth of the files in, it
    // holds about as much as at the end.
    const std::size_t memory = data.memoryBytes();
    std::cout << "speed chart data at " << kFiles << " files: " << memory << " bytes (" << memoryAtTenth
              << " at " << kFiles / 10 << "), " << points.size() << " points, " << t.bucketCount()
              << " buckets; the points " << points.memoryBytes() << ", the timeline "
              << t.memoryBytes() << "\n";
    RecordProperty("memory_bytes_at_a_million_files", static_cast<int>(memory));
    EXPECT_LT(memory, memoryAtTenth + memoryAtTenth / 10);
    EXPECT_LT(memory, std::size_t{2} << 20);
}

struct PickCase {
    const char* name;
    std::vector<FileOutcome> files;
    std::set<std::string> kept;
};

FileOutcome file(const char* path, std::int64_t bytes, std::uint64_t ns) {
    FileOutcome f;
    f.path = path;
    f.size = bytes;
    f.bytes = bytes;
    f.ns = ns;
    return f;
}
FileOutcome failed(const char* path, FailedOp op, std::int64_t bytes, std::uint64_t ns) {
    FileOutcome f = file(path, bytes, ns);
    f.size = 1000;
    f.failed = true;
    f.op = op;
    f.error = "Permission denied";
    return f;
}

// With no uniform part, one slowest of each kind and one failed file: which
// files stay.
TEST(FileSpeedSampler, KeepsTheSlowestAndTheFirstFailed) {
    const std::vector<PickCase> cases = {
        {"a slower file replaces a faster one in both rankings",
         {file("a", 1000, 1'000'000), file("c", 1000, 10'000'000)},
         {"c"}},
        {"an empty file has no speed to be slow at",
         {file("a", 1000, 2'000'000), file("empty", 0, 1'000'000)},
         {"a"}},
        {"the longest file stays even when it reads fast",
         {file("slow", 10, 1'000'000), file("big", 1'000'000'000, 2'000'000)},
         {"slow", "big"}},
        {"a tie keeps the file that came first",
         {file("first", 1000, 1'000'000), file("second", 1000, 1'000'000)},
         {"first"}},
        {"the first failed file stays; a later one only for its time",
         {file("a", 1000, 1'000'000), failed("open", FailedOp::Open, 0, 0),
          failed("read", FailedOp::Read, 500, 50'000'000), failed("quick", FailedOp::Read, 1, 10)},
         {"a", "open", "read"}},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileSpeedSampler sampler(SampleLimits{0, 1, 1});
        SampledPoints points(sampler.limits().total());
        std::vector<SlotChange> changes;
        for (const FileOutcome& f : c.files) sampler.add(f, changes);
        points.apply(changes);
        EXPECT_EQ(pathsOf(points), c.kept);
        EXPECT_EQ(points.size(), sampler.slotsInUse());
        points.forEach([](const SpeedPoint& p) {
            if (p.path == "read") {
                EXPECT_TRUE(p.failed);
                EXPECT_EQ(p.op, FailedOp::Read);
                EXPECT_EQ(p.error, "Permission denied");
                EXPECT_EQ(p.bytes, 500);
            }
        });
    }
}

// Changes that nobody takes for a long time are folded to one a slot, and
// folded or not they give the same points; the worker's thread feeding while
// the front end takes without waiting loses nothing either.
TEST(SampledFileObserver, HandsOverTheSameSampleHoweverOftenItIsTaken) {
    const SampleLimits small{40, 5, 5};
    constexpr int kFiles = 200'000;

    SampledFileObserver everyFile(small);
    SampledPoints takenEveryFile(small.total());
    std::vector<SlotChange> changes;
    SyntheticRun a;
    for (int i = 0; i < kFiles; ++i) {
        everyFile.fileDone(a.next());
        ASSERT_TRUE(everyFile.takeChanges(changes));
        takenEveryFile.apply(changes);
    }

    SampledFileObserver once(small);
    SyntheticRun b;
    for (int i = 0; i < kFiles; ++i) once.fileDone(b.next());
    // Bounded while nobody took any: a few changes a slot, each one small.
    EXPECT_LE(once.memoryBytes(), everyFile.memoryBytes() + 4 * small.total() * (sizeof(SlotChange) + 64));
    ASSERT_TRUE(once.takeChanges(changes));
    EXPECT_LE(changes.size(), 2 * small.total());
    SampledPoints takenOnce(small.total());
    takenOnce.apply(changes);

    SampledFileObserver threaded(small);
    SampledPoints takenWhileRunning(small.total());
    std::atomic<bool> done{false};
    std::thread worker([&] {
        SyntheticRun c;
        for (int i = 0; i < kFiles; ++i) threaded.fileDone(c.next());
        done = true;
    });
    int skipped = 0;
    while (!done) {
        if (threaded.takeChanges(changes))
            takenWhileRunning.apply(changes);
        else
            ++skipped;
        std::this_thread::yield();
    }
    worker.join();
    ASSERT_TRUE(threaded.takeChanges(changes, true));
    takenWhileRunning.apply(changes);

    const std::set<std::string> want = pathsOf(takenEveryFile);
    EXPECT_EQ(want.size(), takenEveryFile.size());
    EXPECT_EQ(pathsOf(takenOnce), want);
    EXPECT_EQ(pathsOf(takenWhileRunning), want);
    EXPECT_EQ(threaded.filesSeen(), static_cast<std::uint64_t>(kFiles));
    std::cout << "takes skipped while the worker held the lock: " << skipped << "\n";
}

// Several readers handing files over at once, as a run with many readers
// does: the sample stays whole and bounded, and whatever the order the files
// came in, the slowest of each kind and every failed file are in it.
TEST(SampledFileObserver, ReadersAtOnceKeepTheSampleWhole) {
    const SampleLimits small{40, 5, 50};
    constexpr int kReaders = 8;
    constexpr int kEach = 20'000;
    SampledFileObserver observer(small);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&observer, r] {
            const std::string prefix = "/r" + std::to_string(r) + "/f";
            for (int i = 0; i < kEach; ++i) {
                const std::string path = prefix + std::to_string(i);
                FileOutcome f;
                f.path = path;
                f.reader = r;
                f.size = f.bytes = 1'000'000;
                f.ns = 1'000'000 + static_cast<std::uint64_t>((i * 7919) % 1'000'000);
                if (i == 100) f.ns = static_cast<std::uint64_t>(r + 1) * 1'000'000'000'000;  // slowest by time
                if (i == 200) {  // slowest by speed
                    f.size = f.bytes = 1;
                    f.ns = static_cast<std::uint64_t>(r + 1) * 1'000'000'000;
                }
                if (i == 300) {
                    f.failed = true;
                    f.op = FailedOp::Read;
                    f.error = "Input/output error";
                }
                observer.fileDone(f);
            }
        });
    SampledPoints taken(small.total());
    std::vector<SlotChange> changes;
    for (int i = 0; i < 200; ++i) {
        if (observer.takeChanges(changes)) taken.apply(changes);
        std::this_thread::yield();
    }
    for (std::thread& t : readers) t.join();
    ASSERT_TRUE(observer.takeChanges(changes, true));
    taken.apply(changes);

    EXPECT_EQ(observer.filesSeen(), std::uint64_t{kReaders * kEach});
    EXPECT_EQ(observer.failedSeen(), std::uint64_t{kReaders});
    EXPECT_EQ(observer.unsampledFiles(), 0u);
    const std::set<std::string> sampled = pathsOf(taken);
    // Each point once, the reservoir and the slowest full, a point for every
    // failed file, and never more than the slots.
    EXPECT_EQ(sampled.size(), taken.size());
    EXPECT_GE(taken.size(), small.uniform + 2 * small.slowest + kReaders);
    EXPECT_LE(taken.size(), small.total());
    for (int r = 0; r < kReaders; ++r) {
        const std::string prefix = "/r" + std::to_string(r) + "/f";
        EXPECT_TRUE(sampled.count(prefix + "300")) << "failed file of reader " << r;
        if (r >= kReaders - 5) {
            EXPECT_TRUE(sampled.count(prefix + "100")) << "slowest by time, reader " << r;
            EXPECT_TRUE(sampled.count(prefix + "200")) << "slowest by speed, reader " << r;
        }
    }
}

struct Step {
    std::int64_t ms, bytes;
};
struct TimelineCase {
    const char* name;
    std::vector<Step> steps;
    std::size_t buckets;
    std::int64_t width;
    std::vector<double> mbPerSecond;  // each bucket's
};

TEST(ThroughputTimeline, BucketsSpreadAndMerge) {
    const std::vector<TimelineCase> cases = {
        {"one refresh a bucket", {{50, 50'000}, {100, 150'000}, {150, 150'000}}, 3, 50, {1, 2, 0}},
        {"a late refresh is spread over the buckets it spans", {{50, 50'000}, {200, 350'000}}, 4, 50, {1, 2, 2, 2}},
        {"bytes before any time go to the first bucket", {{0, 100'000}, {50, 150'000}}, 1, 50, {3}},
        {"a refresh with no new time adds to the last bucket", {{50, 50'000}, {50, 100'000}}, 1, 50, {2}},
        {"bytes that go back count as none", {{50, 100'000}, {100, 50'000}, {150, 150'000}}, 3, 50, {2, 0, 1}},
        {"a partial last bucket is over its own time", {{50, 50'000}, {60, 80'000}}, 2, 50, {1, 3}},
        // 4 buckets of 50 ms hold 200 ms; at 250 ms they merge into 2 of 100 ms, then 3 are used.
        {"full buckets merge pairwise", {{100, 100'000}, {200, 300'000}, {250, 400'000}}, 3, 100, {1, 2, 2}},
        {"a long gap merges as often as it needs", {{50, 50'000}, {1600, 50'000}}, 4, 400, {0.125, 0, 0, 0}},
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ThroughputTimeline t(4, 50);
        for (const Step& s : c.steps) t.add(s.ms, s.bytes);
        EXPECT_EQ(t.bucketCount(), c.buckets);
        EXPECT_EQ(t.bucketWidthMs(), c.width);
        const auto points = t.points();
        ASSERT_EQ(points.size(), c.mbPerSecond.size());
        for (std::size_t k = 0; k < points.size(); ++k) EXPECT_NEAR(points[k].mbPerSecond, c.mbPerSecond[k], 1e-9) << k;
        EXPECT_NEAR(points.back().averageMbPerSecond,
                    static_cast<double>(t.bytes()) / static_cast<double>(t.elapsedMs()) / 1000.0, 1e-9);
        EXPECT_DOUBLE_EQ(points.back().endSeconds, static_cast<double>(c.steps.back().ms) / 1000.0);
    }
}

// A steady rate reads the same in every bucket, and the running average
// equals it, however often the buckets merged; clear() starts over.
TEST(ThroughputTimeline, SteadyRateThroughManyMerges) {
    ThroughputTimeline t;
    for (std::int64_t ms = 50; ms <= 1'000'000; ms += 50) t.add(ms, ms * 20'000);  // 20 MB/s
    EXPECT_LE(t.bucketCount(), 600u);
    EXPECT_EQ(t.bucketWidthMs(), 3200);
    for (const auto& p : t.points()) {
        EXPECT_NEAR(p.mbPerSecond, 20.0, 1e-6);
        EXPECT_NEAR(p.averageMbPerSecond, 20.0, 1e-6);
    }
    EXPECT_DOUBLE_EQ(t.points().back().endSeconds, 1000.0);
    t.clear();
    EXPECT_TRUE(t.points().empty());
    EXPECT_EQ(t.bucketWidthMs(), 50);
}

}  // namespace
}  // namespace morvick
