#include "display/speed_chart_data.h"

#include <algorithm>
#include <new>

namespace morvick {
namespace {

std::size_t bytesOf(const std::vector<SlotChange>& changes) {
    std::size_t n = changes.capacity() * sizeof(SlotChange);
    for (const SlotChange& c : changes)
        if (c.point) n += heapBytesOf(*c.point);
    return n;
}

}  // namespace

SampledFileObserver::SampledFileObserver(SampleLimits limits) : limits_(limits), sampler_(limits) {}

void SampledFileObserver::fileDone(const FileOutcome& file) noexcept {
    filesSeen_.fetch_add(1, std::memory_order_relaxed);
    if (file.failed) failedSeen_.fetch_add(1, std::memory_order_relaxed);
    // The sampler and the fresh changes are one reader's at a time; two at
    // once would corrupt the sample.
    std::lock_guard one(readersLock_);
    try {
        // The choice and the copies of the text are made off the lock.
        sampler_.add(file, fresh_);
    } catch (const std::bad_alloc&) {
        // The changes made before the failure stay in fresh_ and go over
        // with the next ones; the file itself may be missing from the sample,
        // which the graph says.
        unsampled_.fetch_add(1, std::memory_order_relaxed);
    }
    if (fresh_.empty()) return;
    std::lock_guard hold(lock_);
    if (pending_.empty()) {
        pending_.swap(fresh_);
        return;
    }
    try {
        // Room first, so that a failure moves nothing: fresh_ then waits,
        // whole, for the next file's hand-over.
        const std::size_t need = pending_.size() + fresh_.size();
        if (need > pending_.capacity()) pending_.reserve(std::max(need, 2 * pending_.capacity()));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (SlotChange& c : fresh_) pending_.push_back(std::move(c));
    fresh_.clear();
    if (pending_.size() > 2 * slotCount()) {
        try {
            compactPending();
        } catch (const std::bad_alloc&) {
            // Not compacted is still every change, in order; only larger.
        }
    }
}

void SampledFileObserver::compactPending() {
    lastOfSlot_.assign(slotCount(), -1);
    for (std::size_t i = 0; i < pending_.size(); ++i) lastOfSlot_[pending_[i].slot] = static_cast<std::int64_t>(i);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (lastOfSlot_[pending_[i].slot] != static_cast<std::int64_t>(i)) continue;
        if (kept != i) pending_[kept] = std::move(pending_[i]);  // a string moved onto itself is emptied
        ++kept;
    }
    pending_.resize(kept);
}

bool SampledFileObserver::takeChanges(std::vector<SlotChange>& out, bool wait) {
    std::unique_lock hold(lock_, std::defer_lock);
    if (wait)
        hold.lock();
    else if (!hold.try_lock())
        return false;
    if (out.empty()) {
        out.swap(pending_);
    } else {
        for (SlotChange& c : pending_) out.push_back(std::move(c));
        pending_.clear();
    }
    return true;
}

std::size_t SampledFileObserver::memoryBytes() const {
    return sizeof(*this) + sampler_.memoryBytes() - sizeof(sampler_) + bytesOf(fresh_) + bytesOf(pending_) +
           lastOfSlot_.capacity() * sizeof(std::int64_t);
}

SpeedChartData::SpeedChartData(SampleLimits limits, std::size_t buckets, std::int64_t firstWidthMs)
    : limits_(limits), timeline_(buckets, firstWidthMs), points_(limits.total()) {}

std::shared_ptr<FileObserver> SpeedChartData::observeNewRun() {
    observer_ = std::make_shared<SampledFileObserver>(limits_);
    return observer_;
}

void SpeedChartData::beginTest() {
    timeline_.clear();
    points_.clear();
    taken_.clear();
    ++revision_;
    ++pointsRevision_;
}

void SpeedChartData::refresh(std::int64_t elapsedMs, std::int64_t bytes, bool last) {
    const std::int64_t before = timeline_.elapsedMs(), bytesBefore = timeline_.bytes();
    timeline_.add(elapsedMs, bytes);
    bool changed = timeline_.elapsedMs() != before || timeline_.bytes() != bytesBefore;
    if (observer_ && observer_->takeChanges(taken_, last) && !taken_.empty()) {
        points_.apply(taken_);
        changed = true;
        ++pointsRevision_;
        // The first files of a test all go into the sample, so the first
        // hand-overs are large; their buffers are let go rather than kept
        // for the rest of the run.
        if (taken_.capacity() > 256) std::vector<SlotChange>().swap(taken_);
    }
    if (changed) ++revision_;
}

std::uint64_t SpeedChartData::filesSeen() const { return observer_ ? observer_->filesSeen() : 0; }
std::uint64_t SpeedChartData::failedSeen() const { return observer_ ? observer_->failedSeen() : 0; }
std::uint64_t SpeedChartData::unsampledFiles() const { return observer_ ? observer_->unsampledFiles() : 0; }

std::size_t SpeedChartData::memoryBytes() const {
    std::size_t n = sizeof(*this) - sizeof(timeline_) - sizeof(points_) + timeline_.memoryBytes() +
                    points_.memoryBytes() + bytesOf(taken_);
    if (observer_) n += observer_->memoryBytes();
    return n;
}

}  // namespace morvick
