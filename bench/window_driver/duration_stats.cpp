/*
 * Max and nearest-rank percentile over the samples; percentile sorts a copy, leaving the stored
 * order alone.
 */
#include "duration_stats.h"

#include <algorithm>
#include <cmath>

namespace morvick::bench {

double DurationStats::max() const {
    return samples_.empty() ? 0.0 : *std::max_element(samples_.begin(), samples_.end());
}

double DurationStats::percentile(double p) const {
    if (samples_.empty()) return 0.0;
    std::vector<double> s = samples_;
    std::sort(s.begin(), s.end());
    // For p 99 and 50 samples the rank is ceil(49.5) = 50, the largest; the clamp turns p 0 into
    // rank 1, the smallest.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(s.size())));
    return s[std::clamp<std::size_t>(rank, 1, s.size()) - 1];
}

}  // namespace morvick::bench
