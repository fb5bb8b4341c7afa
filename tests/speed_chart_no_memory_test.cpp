// The speed graph's hand-over when memory runs out on the worker's thread:
// no change of the sample may be dropped, or the graph would show slots that
// the sampler has long emptied or filled otherwise. Allocations are made to
// fail through a replaced operator new that only this thread arms.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <set>
#include <string>

#include "display/speed_chart_data.h"

namespace {
// How many of this thread's next large allocations fail; large ones only, so
// that the failures land in the hand-over's buffers, not in a copied name.
thread_local int failLarge = 0;
constexpr std::size_t kLarge = 1024;
}  // namespace

void* operator new(std::size_t size) {
    if (size >= kLarge && failLarge > 0) {
        --failLarge;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The pair of the operator new above, which takes its memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace morvick {
namespace {

FileOutcome fileNumber(int i, std::string& path) {
    path = "/share/some/folder/file" + std::to_string(i) + ".bin";
    FileOutcome f;
    f.path = path;
    f.size = 1000 + (i * 7919) % 100'000;
    f.bytes = f.size;
    f.ns = 1000 + static_cast<std::uint64_t>((i * 104'729) % 5'000'000);
    return f;
}

std::set<std::string> sampleAfter(int files, int failures, std::uint64_t* unsampled) {
    const int armed = failures;
    const SampleLimits small{40, 5, 5};
    SampledFileObserver observer(small);
    std::string path;
    for (int i = 0; i < files; ++i) {
        // Armed only around the worker's call, never around the test's own.
        failLarge = failures;
        observer.fileDone(fileNumber(i, path));
        failures = failLarge;
        failLarge = 0;
    }
    std::vector<SlotChange> changes;
    EXPECT_TRUE(observer.takeChanges(changes, true));
    SampledPoints points(small.total());
    points.apply(changes);
    std::set<std::string> paths;
    points.forEach([&](const SpeedPoint& p) { paths.insert(p.path); });
    EXPECT_EQ(paths.size(), points.size());
    *unsampled = observer.unsampledFiles();
    EXPECT_EQ(failures, 0) << "only " << armed - failures << " of the failures came";
    return paths;
}

TEST(SampledFileObserver, NoChangeIsDroppedWhenTheHandOverFindsNoMemory) {
    std::uint64_t unsampled = 0;
    const std::set<std::string> want = sampleAfter(40, 0, &unsampled);
    ASSERT_EQ(unsampled, 0u);
    for (int failures : {1, 2, 5}) {
        SCOPED_TRACE(failures);
        const std::set<std::string> got = sampleAfter(40, failures, &unsampled);
        // The failures fell in the hand-over, not in the sampling.
        EXPECT_EQ(unsampled, 0u);
        EXPECT_TRUE(got == want) << got.size() << " points where " << want.size() << " were due";
    }
}

}  // namespace
}  // namespace morvick
