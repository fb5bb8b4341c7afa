#pragma once
// Per-file read times in nanoseconds, kept in a fixed log-linear histogram so
// that memory does not grow with the tree. Minimum, maximum, count and sum are
// exact; a percentile is the lower bound of its bucket, within 1/128 (0.8 %)
// of the true value. One thread records with record(), or several at once
// with recordShared() (never the two mixed); any thread may read at any time.
//
// The buckets are kept in rows of 128, one row for each power of two, and a
// row is made the first time a time falls in it: a run's times span a few
// powers of two, and all 58 rows of three histograms, zeroed at every start,
// cost more page faults than a small tree's whole survey.

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

namespace morvick {

class FileTimeHistogram {
public:
    FileTimeHistogram() = default;
    ~FileTimeHistogram();
    FileTimeHistogram(const FileTimeHistogram&) = delete;
    FileTimeHistogram& operator=(const FileTimeHistogram&) = delete;

    // Throws std::bad_alloc when a new row cannot be had. Inline: the read
    // test records three times a file.
    void record(std::uint64_t ns) {
        const std::size_t i = bucketOf(ns);
        Row* row = rows_[i >> kSubBits].load(std::memory_order_relaxed);
        if (!row) row = makeRow(i >> kSubBits);
        auto& b = (*row)[i & (kRowSize - 1)];
        // Single writer: load and store, no locked instruction on the hot path.
        b.store(b.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        sum_.store(sum_.load(std::memory_order_relaxed) + ns, std::memory_order_relaxed);
        if (ns < min_.load(std::memory_order_relaxed)) min_.store(ns, std::memory_order_relaxed);
        if (ns > max_.load(std::memory_order_relaxed)) max_.store(ns, std::memory_order_relaxed);
        count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // record() for several recording threads at once: locked adds, and a
    // row that two threads make at once is made once. Throws as record().
    void recordShared(std::uint64_t ns) {
        const std::size_t i = bucketOf(ns);
        Row* row = rows_[i >> kSubBits].load(std::memory_order_acquire);
        if (!row) row = makeRowShared(i >> kSubBits);
        (*row)[i & (kRowSize - 1)].fetch_add(1, std::memory_order_relaxed);
        sum_.fetch_add(ns, std::memory_order_relaxed);
        for (std::uint64_t m = min_.load(std::memory_order_relaxed);
             ns < m && !min_.compare_exchange_weak(m, ns, std::memory_order_relaxed);) {
        }
        for (std::uint64_t m = max_.load(std::memory_order_relaxed);
             ns > m && !max_.compare_exchange_weak(m, ns, std::memory_order_relaxed);) {
        }
        count_.fetch_add(1, std::memory_order_release);
    }

    // Makes this the sum of `parts`, each recorded by one thread of its own
    // (record()), which may go on recording meanwhile: how the readers' own
    // histograms are read as the run's. The parts cost their writers no
    // locked instruction; the sum costs its caller a pass over the rows in
    // use. One caller at a time; this one is not recorded into otherwise.
    // Throws std::bad_alloc when a row cannot be had.
    void sumOf(const FileTimeHistogram* const* parts, std::size_t n);

    std::uint64_t count() const { return count_.load(std::memory_order_acquire); }
    std::uint64_t sumNs() const { return sum_.load(std::memory_order_relaxed); }
    std::uint64_t minNs() const;  // 0 when empty
    std::uint64_t maxNs() const { return max_.load(std::memory_order_relaxed); }
    // Nearest-rank percentile, p in (0, 100]; 0 when empty.
    std::uint64_t percentileNs(double p) const;

    static constexpr int kSubBits = 7;
    static std::size_t bucketOf(std::uint64_t ns) {
        constexpr std::uint64_t kLinear = 1u << kSubBits;
        if (ns < kLinear) return static_cast<std::size_t>(ns);
        const int exponent = std::bit_width(ns) - 1;  // >= kSubBits
        const std::uint64_t sub = (ns >> (exponent - kSubBits)) & (kLinear - 1);
        return (static_cast<std::size_t>(exponent - kSubBits + 1) << kSubBits) + static_cast<std::size_t>(sub);
    }
    static std::uint64_t lowerBoundOf(std::size_t bucket);

private:
    static constexpr std::size_t kRowSize = std::size_t{1} << kSubBits;
    static constexpr std::size_t kRows = 64 - kSubBits + 1;
    using Row = std::array<std::atomic<std::uint64_t>, kRowSize>;
    // Published with release once made, so a reader that sees a row sees it
    // zeroed; owned here, freed with the histogram.
    std::array<std::atomic<Row*>, kRows> rows_{};
    Row* makeRow(std::size_t r);
    Row* makeRowShared(std::size_t r);
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> sum_{0};
    std::atomic<std::uint64_t> min_{UINT64_MAX};
    std::atomic<std::uint64_t> max_{0};
};

}  // namespace morvick
