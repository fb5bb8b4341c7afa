/*
 * Builds the look-ups behind SurveySizes. findOutOfOrder() serves the one-reader find path with a
 * sorted side table. absorb() merges several readers' sizes, and seal() then sorts and buckets
 * them for lookUp(). seal() also drops the side table, since a sealed one is not found in order.
 */
#include "worker/survey_sizes.h"

#include <algorithm>

namespace morvick {

std::optional<std::int64_t> SurveySizes::findOutOfOrder(std::uint64_t pathHash) {
    // Rebuilt whenever sizes_ has grown since it was made, so sizes added between finds are found.
    // The pairs sort by hash, then by place.
    if (sorted_.size() != sizes_.size()) {
        sorted_.clear();
        sorted_.reserve(sizes_.size());
        for (std::size_t i = 0; i < sizes_.size(); ++i) sorted_.emplace_back(sizes_[i].first, i);
        std::sort(sorted_.begin(), sorted_.end());
    }
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(), std::pair<std::uint64_t, std::size_t>{pathHash, 0});
    if (it == sorted_.end() || it->first != pathHash) return std::nullopt;
    // Goes on from there: the rest of the walk is likely in order again.
    next_ = it->second + 1;
    return sizes_[it->second].second;
}

void SurveySizes::absorb(SurveySizes* const* others, std::size_t n) {
    std::size_t total = sizes_.size();
    for (std::size_t i = 0; i < n; ++i) total += others[i]->sizes_.size();
    sizes_.reserve(total);
    for (std::size_t i = 0; i < n; ++i) {
        sizes_.insert(sizes_.end(), others[i]->sizes_.begin(), others[i]->sizes_.end());
        others[i]->sizes_.clear();
        others[i]->sizes_.shrink_to_fit();
    }
}

void SurveySizes::seal() {
    std::sort(sizes_.begin(), sizes_.end());
    sorted_.clear();
    next_ = 0;
    // 2^bits buckets, about kPerIndex sizes each (at least 2 buckets).
    int bits = 1;
    while (bits < 32 && (std::size_t{1} << bits) * kPerIndex < sizes_.size()) ++bits;
    indexShift_ = 64 - bits;
    const std::size_t buckets = std::size_t{1} << bits;
    index_.assign(buckets + 1, 0);
    std::size_t at = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        // sizes_ is sorted by hash, so bucket b's entries are contiguous, and bucket b spans
        // index_[b] up to index_[b+1].
        index_[b] = static_cast<std::uint32_t>(at);
        while (at < sizes_.size() && static_cast<std::size_t>(sizes_[at].first >> indexShift_) == b) ++at;
    }
    index_[buckets] = static_cast<std::uint32_t>(at);
}

}  // namespace morvick
