#pragma once
// Durations collected in milliseconds, summarised as count, max and p99.

#include <cstddef>
#include <vector>

namespace morvick::bench {

class DurationStats {
public:
    void add(double ms) { samples_.push_back(ms); }
    std::size_t count() const { return samples_.size(); }
    const std::vector<double>& samples() const { return samples_; }
    double max() const;
    // Nearest rank: the smallest sample that at least `p` percent of the
    // samples do not exceed. 0 when there are none.
    double percentile(double p) const;

private:
    std::vector<double> samples_;
};

}  // namespace morvick::bench
