// The slowest-file lists keep exactly the slowest of everything offered, in
// fixed room, sorted slowest first, with ties kept in the order they came.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "worker/slowest_files.h"

namespace morvick {
namespace {

struct Offered {
    std::string path;
    std::int64_t size;
    std::uint64_t ns;
    double speed() const { return static_cast<double>(size) * 1e9 / static_cast<double>(ns); }
};

std::vector<std::string> paths(const std::vector<SlowFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.path);
    return out;
}

TEST(SlowestFiles, KeepsTheSlowestOfManyInOrder) {
    // A fixed seed keeps the 2,000 offers, and so the expected lists, the same on every run.
    std::mt19937 random(7);
    // Many times equal, so ties matter; sizes on both sides of the speed list's floor.
    std::uniform_int_distribution<std::uint64_t> ns(1, 40);
    // Sizes go up to three times the floor, so about a third of the files are too small for the
    // speed list.
    std::uniform_int_distribution<std::int64_t> size(0, 3 * SlowestFiles::kMinSpeedSize);
    std::vector<Offered> all;
    SlowestFiles s;
    for (int i = 0; i < 2000; ++i) {
        // Times are 1,000 to 40,000 ns in steps of 1,000: only 40 values over 2,000 files, so ties
        // are common.
        all.push_back({"f" + std::to_string(i), size(random), ns(random) * 1000});
        s.offer(all.back().path, all.back().size, all.back().size, all.back().ns);
    }
    // stable_sort by descending time keeps tied files in offer order, which is the order the list
    // must keep. Only kKept files remain.
    std::vector<Offered> byTime = all;
    std::stable_sort(byTime.begin(), byTime.end(), [](const Offered& a, const Offered& b) { return a.ns > b.ns; });
    byTime.resize(SlowestFiles::kKept);
    // The speed list ranks only files at or above the floor, slowest first, with ties again in
    // offer order.
    std::vector<Offered> bySpeed;
    std::copy_if(all.begin(), all.end(), std::back_inserter(bySpeed),
                 [](const Offered& o) { return o.size >= SlowestFiles::kMinSpeedSize; });
    std::stable_sort(bySpeed.begin(), bySpeed.end(),
                     [](const Offered& a, const Offered& b) { return a.speed() < b.speed(); });
    bySpeed.resize(SlowestFiles::kKept);
    std::vector<std::string> wantTime, wantSpeed;
    for (const auto& o : byTime) wantTime.push_back(o.path);
    for (const auto& o : bySpeed) wantSpeed.push_back(o.path);
    EXPECT_EQ(paths(s.byTime()), wantTime);
    EXPECT_EQ(paths(s.bySpeed()), wantSpeed);
    const std::vector<SlowFile> t = s.byTime();
    EXPECT_EQ(t[0].ns, byTime[0].ns);
    EXPECT_EQ(t[0].size, byTime[0].size);
}

TEST(SlowestFiles, FewFilesAndFilesWithNoTime) {
    SlowestFiles s;
    // A file with 0 ns has no time to rank, so it appears in neither list.
    s.offer("untimed", 1 << 20, 1 << 20, 0);
    s.offer("small", 100, 100, 5000);
    s.offer("large", 1 << 20, 1 << 20, 1000);
    // "small" is below the size floor, so it is ranked by time only. Its 5,000 ns put it ahead of
    // "large".
    EXPECT_EQ(paths(s.byTime()), (std::vector<std::string>{"small", "large"}));
    EXPECT_EQ(paths(s.bySpeed()), (std::vector<std::string>{"large"}));
    // 1,048,576 bytes in 1,000 ns gives 1,048,576 × 1e6 bytes per second.
    EXPECT_DOUBLE_EQ(s.bySpeed()[0].bytesPerSecond, (1 << 20) * 1e6);
    EXPECT_TRUE(SlowestFiles().byTime().empty());
}

}  // namespace
}  // namespace morvick
