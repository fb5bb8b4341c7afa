#include "worker/survey_sizes.h"

#include <algorithm>

namespace morvick {

std::optional<std::int64_t> SurveySizes::findOutOfOrder(std::uint64_t pathHash) {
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

void SurveySizes::absorb(SurveySizes& other) {
    if (sizes_.empty()) {
        sizes_.swap(other.sizes_);
    } else {
        sizes_.insert(sizes_.end(), other.sizes_.begin(), other.sizes_.end());
    }
    other.sizes_.clear();
    other.sizes_.shrink_to_fit();
}

void SurveySizes::seal() {
    std::sort(sizes_.begin(), sizes_.end());
    sorted_.clear();
    next_ = 0;
}

std::optional<std::int64_t> SurveySizes::lookUp(std::uint64_t pathHash) const {
    const auto it = std::lower_bound(sizes_.begin(), sizes_.end(), pathHash,
                                     [](const std::pair<std::uint64_t, std::int64_t>& e, std::uint64_t h) {
                                         return e.first < h;
                                     });
    if (it == sizes_.end() || it->first != pathHash) return std::nullopt;
    return it->second;
}

}  // namespace morvick
