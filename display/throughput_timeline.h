#pragma once
// The read test's throughput over its time, for a chart: bytes per time
// bucket and the running average, in a fixed number of buckets whatever the
// run's length. A refresh feeds it the test time so far (halts taken off) and
// the bytes processed so far; the buckets start as wide as one refresh and,
// once all are used, neighbours merge pairwise and the width doubles, so the
// buckets always cover the whole test from its start.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvick {

class ThroughputTimeline {
public:
    // `buckets` at least 2 (fewer is taken as 2); `firstWidthMs` at least 1.
    explicit ThroughputTimeline(std::size_t buckets = 600, std::int64_t firstWidthMs = 50);

    // Back to an empty test, the buckets at their first width.
    void clear();

    // One refresh: the test time so far in ms and the bytes processed so far.
    // The bytes since the last call are spread evenly over the time since
    // then, so a late refresh does not make a spike. A time that does not move
    // on (or goes back) puts the new bytes into the last bucket; bytes that go
    // back are taken as no bytes.
    void add(std::int64_t elapsedMs, std::int64_t bytes);

    struct Point {
        double endSeconds = 0;   // the bucket's end (the last one: the test time so far)
        double mbPerSecond = 0;  // the bucket's bytes over its time, 10^6 bytes a second
        double averageMbPerSecond = 0;  // all bytes so far over the time so far
    };
    // One point per bucket in use, oldest first; empty before the test has
    // any time.
    std::vector<Point> points() const;

    // The bytes of each bucket in use as whole numbers, oldest first,
    // rounded on their running sum so that together they are bytes()
    // exactly; one bucket when bytes came in no time at all, none before
    // any came in.
    std::vector<std::int64_t> wholeBytes() const;

    std::size_t bucketCount() const;  // buckets in use, at most capacity()
    std::size_t capacity() const { return buckets_.size(); }
    std::int64_t bucketWidthMs() const { return widthMs_; }
    std::int64_t elapsedMs() const { return lastMs_; }
    std::int64_t bytes() const { return lastBytes_; }
    // What the timeline holds in memory, from its containers' capacities.
    std::size_t memoryBytes() const;

private:
    void spread(std::int64_t fromMs, std::int64_t toMs, double bytes);
    void mergePairs();

    std::vector<double> buckets_;  // bytes read in each bucket's time
    std::int64_t firstWidthMs_;
    std::int64_t widthMs_;
    std::int64_t lastMs_ = 0;
    std::int64_t lastBytes_ = 0;
};

}  // namespace morvick
