/*
 * Keeps a histogram of nanosecond times whose buckets are exact for small values and then double
 * their step with each group. Rows of atomic counters are allocated only when first needed and
 * published by pointer, so empty ranges cost nothing. makeRow and makeRowShared create rows, and
 * sumOf overwrites this histogram with the sum of several others. percentileNs walks the buckets
 * in order, adding up counts until it reaches a rank.
 */
#include "worker/file_time_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace morvick {

FileTimeHistogram::~FileTimeHistogram() {
    for (auto& r : rows_) delete r.load(std::memory_order_relaxed);
}

std::uint64_t FileTimeHistogram::lowerBoundOf(std::size_t bucket) {
    constexpr std::uint64_t kLinear = 1u << kSubBits;
    // The first 2^kSubBits buckets each hold one exact value.
    if (bucket < kLinear) return bucket;
    // Were kSubBits 4: bucket 31 gives 31, bucket 32 gives exponent 5, sub 0 and (16|0)<<1 = 32,
    // and bucket 33 gives 34.
    const int exponent = static_cast<int>(bucket >> kSubBits) + kSubBits - 1;
    const std::uint64_t sub = bucket & (kLinear - 1);
    return (kLinear | sub) << (exponent - kSubBits);
}

FileTimeHistogram::Row* FileTimeHistogram::makeRow(std::size_t r) {
    Row* row = new Row{};
    // A plain store is used here, for a row that only the calling thread can be creating; readers
    // pair it with acquire loads.
    rows_[r].store(row, std::memory_order_release);
    return row;
}

FileTimeHistogram::Row* FileTimeHistogram::makeRowShared(std::size_t r) {
    Row* row = new Row{};
    Row* none = nullptr;
    // If the exchange fails, `none` receives the row that the other thread published.
    if (rows_[r].compare_exchange_strong(none, row, std::memory_order_acq_rel, std::memory_order_acquire))
        return row;
    delete row;  // another thread made it first
    return none;
}

void FileTimeHistogram::sumOf(const FileTimeHistogram* const* parts, std::size_t n) {
    std::array<std::uint64_t, kRowSize> sum{};
    std::uint64_t count = 0, total = 0, min = UINT64_MAX, max = 0;
    for (std::size_t r = 0; r < kRows; ++r) {
        bool any = false;
        // Reset for each row, since the sum is built again across all parts.
        sum.fill(0);
        for (std::size_t i = 0; i < n; ++i) {
            const Row* row = parts[i]->rows_[r].load(std::memory_order_acquire);
            if (!row) continue;
            any = true;
            for (std::size_t j = 0; j < kRowSize; ++j) sum[j] += (*row)[j].load(std::memory_order_relaxed);
        }
        Row* mine = rows_[r].load(std::memory_order_relaxed);
        // A row that is absent everywhere stays unallocated; an existing row of this histogram is
        // overwritten, not added to.
        if (!any && !mine) continue;
        if (!mine) mine = makeRow(r);
        for (std::size_t j = 0; j < kRowSize; ++j) (*mine)[j].store(sum[j], std::memory_order_relaxed);
    }
    for (std::size_t i = 0; i < n; ++i) {
        count += parts[i]->count_.load(std::memory_order_acquire);
        total += parts[i]->sum_.load(std::memory_order_relaxed);
        // If no part recorded anything, min stays UINT64_MAX, which minNs reports as 0.
        min = std::min(min, parts[i]->min_.load(std::memory_order_relaxed));
        max = std::max(max, parts[i]->max_.load(std::memory_order_relaxed));
    }
    sum_.store(total, std::memory_order_relaxed);
    min_.store(min, std::memory_order_relaxed);
    max_.store(max, std::memory_order_relaxed);
    // count_ is stored last with release, so a reader that loads it with acquire sees the rows and
    // extremes written above.
    count_.store(count, std::memory_order_release);
}

std::uint64_t FileTimeHistogram::minNs() const {
    const std::uint64_t m = min_.load(std::memory_order_relaxed);
    return m == UINT64_MAX ? 0 : m;
}

std::uint64_t FileTimeHistogram::percentileNs(double p) const {
    const std::uint64_t n = count();
    if (n == 0) return 0;
    // Example: p = 50 with n = 7 gives ceil(3.5) = 4, the 4th smallest time. p = 0 gives rank 0,
    // which is raised to 1.
    std::uint64_t rank = static_cast<std::uint64_t>(std::ceil(p / 100.0 * static_cast<double>(n)));
    if (rank < 1) rank = 1;
    // Ranks at the top return the exact maximum instead of a bucket bound.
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
