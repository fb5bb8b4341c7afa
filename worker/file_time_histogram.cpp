#include "worker/file_time_histogram.h"

#include <bit>
#include <cmath>

namespace morvick {

FileTimeHistogram::~FileTimeHistogram() {
    for (auto& r : rows_) delete r.load(std::memory_order_relaxed);
}

std::uint64_t FileTimeHistogram::lowerBoundOf(std::size_t bucket) {
    constexpr std::uint64_t kLinear = 1u << kSubBits;
    if (bucket < kLinear) return bucket;
    const int exponent = static_cast<int>(bucket >> kSubBits) + kSubBits - 1;
    const std::uint64_t sub = bucket & (kLinear - 1);
    return (kLinear | sub) << (exponent - kSubBits);
}

FileTimeHistogram::Row* FileTimeHistogram::makeRow(std::size_t r) {
    Row* row = new Row{};
    rows_[r].store(row, std::memory_order_release);
    return row;
}

FileTimeHistogram::Row* FileTimeHistogram::makeRowShared(std::size_t r) {
    Row* row = new Row{};
    Row* none = nullptr;
    if (rows_[r].compare_exchange_strong(none, row, std::memory_order_acq_rel, std::memory_order_acquire))
        return row;
    delete row;  // another thread made it first
    return none;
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
