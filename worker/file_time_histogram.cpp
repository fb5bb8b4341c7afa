#include "worker/file_time_histogram.h"

#include <bit>
#include <cmath>

namespace morvick {

FileTimeHistogram::~FileTimeHistogram() {
    for (auto& r : rows_) delete r.load(std::memory_order_relaxed);
}

std::size_t FileTimeHistogram::bucketOf(std::uint64_t ns) {
    constexpr std::uint64_t kLinear = 1u << kSubBits;
    if (ns < kLinear) return static_cast<std::size_t>(ns);
    const int exponent = std::bit_width(ns) - 1;  // >= kSubBits
    const std::uint64_t sub = (ns >> (exponent - kSubBits)) & (kLinear - 1);
    return (static_cast<std::size_t>(exponent - kSubBits + 1) << kSubBits) + static_cast<std::size_t>(sub);
}

std::uint64_t FileTimeHistogram::lowerBoundOf(std::size_t bucket) {
    constexpr std::uint64_t kLinear = 1u << kSubBits;
    if (bucket < kLinear) return bucket;
    const int exponent = static_cast<int>(bucket >> kSubBits) + kSubBits - 1;
    const std::uint64_t sub = bucket & (kLinear - 1);
    return (kLinear | sub) << (exponent - kSubBits);
}

void FileTimeHistogram::record(std::uint64_t ns) {
    const std::size_t i = bucketOf(ns);
    auto& slot = rows_[i >> kSubBits];
    Row* row = slot.load(std::memory_order_relaxed);
    if (!row) {
        row = new Row{};
        slot.store(row, std::memory_order_release);
    }
    auto& b = (*row)[i & (kRowSize - 1)];
    // Single writer: load and store, no locked instruction on the hot path.
    b.store(b.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    sum_.store(sum_.load(std::memory_order_relaxed) + ns, std::memory_order_relaxed);
    if (ns < min_.load(std::memory_order_relaxed)) min_.store(ns, std::memory_order_relaxed);
    if (ns > max_.load(std::memory_order_relaxed)) max_.store(ns, std::memory_order_relaxed);
    count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

std::uint64_t FileTimeHistogram::minNs() const {
    const std::uint64_t m = min_.load(std::memory_order_relaxed);
    return m == UINT64_MAX ? 0 : m;
}

std::uint64_t FileTimeHistogram::percentileNs(double p) const {
    const std::uint64_t n = count();
    if (n == 0) return 0;
    std::uint64_t rank = static_cast<std::uint64_t>(std::ceil(p / 100.0 * static_cast<double>(n)));
    if (rank < 1) rank = 1;
    if (rank >= n) return maxNs();
    std::uint64_t seen = 0;
    for (std::size_t r = 0; r < kRows; ++r) {
        const Row* row = rows_[r].load(std::memory_order_acquire);
        if (!row) continue;
        for (std::size_t j = 0; j < kRowSize; ++j) {
            seen += (*row)[j].load(std::memory_order_relaxed);
            if (seen < rank) continue;
            // Clamp into the exact extremes so p100 is the true maximum.
            const std::uint64_t v = lowerBoundOf(r * kRowSize + j);
            if (v < minNs()) return minNs();
            if (v > maxNs()) return maxNs();
            return v;
        }
    }
    return maxNs();
}

}  // namespace morvick
