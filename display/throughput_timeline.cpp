/*
 * Turns each refresh's cumulative byte count into the bytes since the previous refresh and spreads
 * them over the buckets that interval covers, in proportion to each bucket's overlap. A time past
 * the buckets' capacity first merges neighbours pairwise, doubling the width, until it fits;
 * lastMs_ and widthMs_ together fix how many buckets points() and wholeBytes() read.
 */
#include "display/throughput_timeline.h"

#include <algorithm>
#include <cmath>

namespace morvick {

ThroughputTimeline::ThroughputTimeline(std::size_t buckets, std::int64_t firstWidthMs)
    : buckets_(std::max<std::size_t>(buckets, 2), 0.0),
      firstWidthMs_(std::max<std::int64_t>(firstWidthMs, 1)),
      widthMs_(firstWidthMs_) {}

void ThroughputTimeline::clear() {
    std::fill(buckets_.begin(), buckets_.end(), 0.0);
    widthMs_ = firstWidthMs_;
    lastMs_ = 0;
    lastBytes_ = 0;
}

// Bucket k holds the bytes of the test time [k * width, (k + 1) * width).
std::size_t ThroughputTimeline::bucketCount() const {
    // Ceiling of lastMs_ over the width: width 50 and lastMs_ 120 give 3 buckets, the last one
    // partly covered; 0 before any time.
    return static_cast<std::size_t>((lastMs_ + widthMs_ - 1) / widthMs_);
}

void ThroughputTimeline::mergePairs() {
    const std::size_t n = buckets_.size();
    // The reads at 2i and 2i+1 are never behind the write at i, so the merge runs in place.
    for (std::size_t i = 0; i < n / 2; ++i) buckets_[i] = buckets_[2 * i] + buckets_[2 * i + 1];
    // An odd last bucket stays whole in the first bucket after the pairs.
    if (n % 2 != 0) buckets_[n / 2] = buckets_[n - 1];
    std::fill(buckets_.begin() + static_cast<std::ptrdiff_t>((n + 1) / 2), buckets_.end(), 0.0);
    widthMs_ *= 2;
}

void ThroughputTimeline::spread(std::int64_t fromMs, std::int64_t toMs, double bytes) {
    const double span = static_cast<double>(toMs - fromMs);
    // Each bucket gets the bytes' share of its overlap with [fromMs, toMs): 100 bytes over 40..140
    // ms at width 50 give 10, 50 and 40.
    for (std::int64_t k = fromMs / widthMs_; k * widthMs_ < toMs; ++k) {
        const std::int64_t lo = std::max(fromMs, k * widthMs_);
        const std::int64_t hi = std::min(toMs, (k + 1) * widthMs_);
        buckets_[static_cast<std::size_t>(k)] += bytes * static_cast<double>(hi - lo) / span;
    }
}

void ThroughputTimeline::add(std::int64_t elapsedMs, std::int64_t bytes) {
    const double delta = bytes > lastBytes_ ? static_cast<double>(bytes - lastBytes_) : 0.0;
    if (bytes > lastBytes_) lastBytes_ = bytes;
    // No time passed, so there is no span to spread over; the bytes join the last bucket in use,
    // or bucket 0 when none is.
    if (elapsedMs <= lastMs_) {
        const std::size_t n = bucketCount();
        buckets_[n == 0 ? 0 : n - 1] += delta;
        return;
    }
    const auto capacityMs = [&] { return static_cast<std::int64_t>(buckets_.size()) * widthMs_; };
    while (elapsedMs > capacityMs()) mergePairs();
    spread(lastMs_, elapsedMs, delta);
    lastMs_ = elapsedMs;
}

std::vector<ThroughputTimeline::Point> ThroughputTimeline::points() const {
    std::vector<Point> out;
    const std::size_t n = bucketCount();
    out.reserve(n);
    double total = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::int64_t start = static_cast<std::int64_t>(k) * widthMs_;
        const std::int64_t end = std::min(start + widthMs_, lastMs_);
        total += buckets_[k];
        Point p;
        p.endSeconds = static_cast<double>(end) / 1000.0;
        // Bytes per ms over 1,000 is 10^6 bytes per second.
        p.mbPerSecond = buckets_[k] / static_cast<double>(end - start) / 1000.0;
        // end never equals start or 0 here: k below bucketCount() means k times the width is below
        // lastMs_.
        p.averageMbPerSecond = total / static_cast<double>(end) / 1000.0;
        out.push_back(p);
    }
    return out;
}

std::vector<std::int64_t> ThroughputTimeline::wholeBytes() const {
    const std::size_t n = std::max<std::size_t>(bucketCount(), lastBytes_ > 0 ? 1 : 0);
    std::vector<std::int64_t> out(n, 0);
    double running = 0;
    std::int64_t given = 0;
    for (std::size_t k = 0; k < n; ++k) {
        running += buckets_[k];
        // The last bucket takes lastBytes_ itself and the clamp keeps each share non-negative, so
        // the rounded shares always sum to bytes().
        std::int64_t upTo = k + 1 == n ? lastBytes_ : static_cast<std::int64_t>(std::llround(running));
        upTo = std::clamp(upTo, given, lastBytes_);
        out[k] = upTo - given;
        given = upTo;
    }
    return out;
}

std::size_t ThroughputTimeline::memoryBytes() const { return sizeof(*this) + buckets_.capacity() * sizeof(double); }

}  // namespace morvick
