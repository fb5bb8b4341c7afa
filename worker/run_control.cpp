#include "worker/run_control.h"

#include "platform/tick.h"

namespace morvick {

void RunControl::halt() {
    std::lock_guard g(mutex_);
    flags_.fetch_or(kHalted, std::memory_order_acq_rel);
}

void RunControl::endHalt() {
    if (haltStartNs_ == 0) return;
    haltedNs_.fetch_add(platform::monotonicNs() - haltStartNs_, std::memory_order_relaxed);
    haltStartNs_ = 0;
}

void RunControl::resume() {
    {
        std::lock_guard g(mutex_);
        if (shared_) endHalt();
        flags_.fetch_and(~kHalted, std::memory_order_acq_rel);
    }
    cv_.notify_all();
}

void RunControl::cancel() {
    {
        std::lock_guard g(mutex_);
        if (shared_) endHalt();
        flags_.fetch_or(kCancelled, std::memory_order_acq_rel);
    }
    cv_.notify_all();
}

bool RunControl::slowCheckpoint() {
    std::unique_lock lk(mutex_);
    if (flags_.load(std::memory_order_acquire) & kCancelled) return false;
    if (!(flags_.load(std::memory_order_acquire) & kHalted)) return true;
    // With several readers the first to arrive starts the halt (one still
    // waking from the last halt does not count for this one) and resume()
    // ends it; with one, its own wait is the halt.
    if (shared_ ? haltStartNs_ == 0 : waiting_ == 0) haltStartNs_ = platform::monotonicNs();
    ++waiting_;
    cv_.wait(lk, [&] { return flags_.load(std::memory_order_acquire) != kHalted; });
    if (--waiting_ == 0 && !shared_) endHalt();
    return !(flags_.load(std::memory_order_acquire) & kCancelled);
}

std::uint64_t RunControl::haltedNsUntilNow(std::uint64_t& now) const {
    std::lock_guard g(mutex_);
    now = platform::monotonicNs();
    const std::uint64_t halted = haltedNs_.load(std::memory_order_relaxed);
    return haltStartNs_ != 0 && now > haltStartNs_ ? halted + (now - haltStartNs_) : halted;
}

}  // namespace morvick
