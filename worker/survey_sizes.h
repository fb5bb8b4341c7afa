#pragma once
// The size the survey saw of each file it counted, so that the read test can
// tell a file that changed since (a read that ends short of that size or runs
// past it). Kept as a 64-bit hash of the path with the size, 16 bytes a
// file, not the path: a collision of two paths costs at most one file that
// changed going unsaid.
//
// Worker-only: the survey adds, the read test finds. The test walks in the
// survey's order, so a find is most often the entry after the last one found
// and costs one comparison; a tree that changed between the walks falls back
// to a sorted index, made at the first such find.
//
// With several readers, each surveys into its own, and the run's is made of
// them all (absorb) and sealed before the test: sealed, it is only looked up
// (lookUp), from any number of threads at once, and find() is not used.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace morvick {

class SurveySizes {
public:
    // A path's hash in two steps, so that a walk hashes its directory's text
    // once: start(directory), then of(that, name).
    static std::uint64_t start(std::string_view directory) { return of(kBasis, directory); }
    static std::uint64_t of(std::uint64_t hash, std::string_view text) {
        for (unsigned char c : text) hash = (hash ^ c) * kPrime;
        return hash;
    }

    void add(std::uint64_t pathHash, std::int64_t size) { sizes_.emplace_back(pathHash, size); }
    // The surveyed size; empty for a file the survey did not count.
    std::optional<std::int64_t> find(std::uint64_t pathHash) {
        if (next_ < sizes_.size() && sizes_[next_].first == pathHash) return sizes_[next_++].second;
        return findOutOfOrder(pathHash);
    }

    // Takes over the others' sizes (which it leaves empty), with room made
    // for all of them at once.
    void absorb(SurveySizes* const* others, std::size_t n);
    // Sorts the sizes by hash for lookUp(), and indexes them by the hash's
    // top bits; nothing is added after.
    void seal();
    // The surveyed size, in a sealed one; empty for a file not counted.
    // Reads only: safe from several threads at once. The index narrows the
    // search to the few sizes whose hashes share the top bits (hashes are
    // spread evenly), so a look-up costs a cache miss or two, not a binary
    // search's twenty at a million files.
    std::optional<std::int64_t> lookUp(std::uint64_t pathHash) const {
        if (sizes_.empty()) return std::nullopt;
        const std::size_t b = static_cast<std::size_t>(pathHash >> indexShift_);
        for (std::uint32_t i = index_[b], end = index_[b + 1]; i < end; ++i) {
            if (sizes_[i].first < pathHash) continue;
            if (sizes_[i].first == pathHash) return sizes_[i].second;
            break;
        }
        return std::nullopt;
    }

private:
    static constexpr std::uint64_t kBasis = 14695981039346656037ull;  // FNV-1a
    static constexpr std::uint64_t kPrime = 1099511628211ull;
    std::optional<std::int64_t> findOutOfOrder(std::uint64_t pathHash);
    std::vector<std::pair<std::uint64_t, std::int64_t>> sizes_;  // in the survey's order
    std::size_t next_ = 0;  // where the next find looks first
    std::vector<std::pair<std::uint64_t, std::size_t>> sorted_;  // hash, place in sizes_
    // Sealed: where the sizes of each value of the hash's top bits begin
    // (one more at the end), about one for every kPerIndex sizes, 4 bytes
    // each; lookUp() reads top bits by shifting by indexShift_.
    static constexpr std::size_t kPerIndex = 8;
    std::vector<std::uint32_t> index_;
    int indexShift_ = 63;
};

}  // namespace morvick
