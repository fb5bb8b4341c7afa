// The timeline's buckets as whole bytes, as a report gives them: they add up
// to the bytes processed exactly, however the refreshes fell.

#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

#include "display/throughput_timeline.h"

namespace morvick {
namespace {

TEST(ThroughputTimelineBytes, WholeBucketsAddUpToTheBytesExactly) {
    using Steps = std::vector<std::pair<std::int64_t, std::int64_t>>;  // elapsed ms, bytes so far
    const struct {
        const char* name;
        std::size_t buckets;
        Steps steps;
    } cases[] = {
        {"nothing read", 8, {}},
        {"bytes in no time", 8, {{0, 1001}}},
        {"thirds that do not divide", 8, {{7, 1000}, {13, 1999}, {40, 2000}}},
        {"a late refresh over many buckets", 8, {{3, 10}, {333, 1'000'003}}},
        {"merged many times", 4, {{17, 7}, {101, 7777}, {1500, 123'456'789}, {1501, 123'456'790}}},
        {"bytes with no time since", 8, {{50, 100}, {50, 333}}},
        {"bytes that go back", 8, {{50, 100}, {75, 90}, {100, 150}}},
    };
    for (const auto& c : cases) {
        ThroughputTimeline t(c.buckets, 5);
        for (const auto& [ms, bytes] : c.steps) t.add(ms, bytes);
        const std::vector<std::int64_t> whole = t.wholeBytes();
        EXPECT_EQ(std::accumulate(whole.begin(), whole.end(), std::int64_t{0}), t.bytes()) << c.name;
        for (std::int64_t b : whole) EXPECT_GE(b, 0) << c.name;
        EXPECT_EQ(whole.size(), std::max<std::size_t>(t.bucketCount(), t.bytes() > 0 ? 1 : 0)) << c.name;
    }
}

TEST(ThroughputTimelineBytes, EachBucketHoldsItsShareOfTheBytes) {
    // 1,000 bytes a ms for 20 ms, then none for 20 ms: buckets of 5 ms.
    ThroughputTimeline t(8, 5);
    t.add(20, 20000);
    t.add(40, 20000);
    EXPECT_EQ(t.wholeBytes(), (std::vector<std::int64_t>{5000, 5000, 5000, 5000, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace morvick
