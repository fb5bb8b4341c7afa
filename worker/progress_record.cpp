#include "worker/progress_record.h"

namespace morvick {

std::string ProgressRecord::CurFile() const {
    std::lock_guard g(mutex_);
    wanted_.store(true, std::memory_order_relaxed);
    return curFile_;
}

std::string ProgressRecord::CurDir() const {
    std::lock_guard g(mutex_);
    wanted_.store(true, std::memory_order_relaxed);
    return curDir_;
}

void ProgressRecord::currentItem(std::string& dir, std::string& file) const {
    std::lock_guard g(mutex_);
    dir = curDir_;
    file = curFile_;
    wanted_.store(true, std::memory_order_relaxed);
}

void ProgressRecord::publishCurrentItem() {
    if (!ownFresh_) return;
    std::lock_guard g(mutex_);
    // assign() reuses the capacity: no allocation once the longest name passed.
    if (curDir_ != ownDir_) curDir_.assign(ownDir_);
    curFile_.assign(ownFile_);
    ownFresh_ = false;
    wanted_.store(false, std::memory_order_relaxed);
}

void ProgressRecord::publishItem(std::string_view dir, std::string_view file) {
    std::lock_guard g(mutex_);
    if (curDir_ != dir) curDir_.assign(dir);
    curFile_.assign(file);
    wanted_.store(false, std::memory_order_relaxed);
}

std::pair<LastFileTiming, std::uint64_t> ProgressRecord::readLast() const {
    for (;;) {
        // Acquire loads throughout (no fences): a value from a write in
        // progress brings the odd count with it, so the second look differs.
        const std::uint64_t before = lastSeq_.load(std::memory_order_acquire);
        LastFileTiming t{lastStart_.load(std::memory_order_acquire), lastEnd_.load(std::memory_order_acquire),
                         lastSize_.load(std::memory_order_acquire), lastActiveUs_.load(std::memory_order_acquire),
                         lastBytes_.load(std::memory_order_acquire)};
        // The worker writes five values between two steps: a reader that
        // met it in between tries again, at most for those few stores.
        if (!(before & 1) && lastSeq_.load(std::memory_order_relaxed) == before) return {t, before};
    }
}

std::uint64_t ProgressRecord::LastStart() const {
    const auto [t, seq] = readLast();
    return seq == takenSeq_.load(std::memory_order_relaxed) ? 0 : t.start;
}

std::uint64_t ProgressRecord::LastEnd() const {
    const auto [t, seq] = readLast();
    return seq == takenSeq_.load(std::memory_order_relaxed) ? 0 : t.end;
}

void ProgressRecord::setLastFile(const LastFileTiming& timing) {
    const std::uint64_t seq = lastSeq_.load(std::memory_order_relaxed);
    lastSeq_.store(seq + 1, std::memory_order_relaxed);
    // Release stores: none can be seen without the odd count before it.
    lastStart_.store(timing.start, std::memory_order_release);
    lastEnd_.store(timing.end, std::memory_order_release);
    lastSize_.store(timing.size, std::memory_order_release);
    lastActiveUs_.store(timing.activeUs, std::memory_order_release);
    lastBytes_.store(timing.bytes, std::memory_order_release);
    lastSeq_.store(seq + 2, std::memory_order_release);
}

void ProgressRecord::setLastFileShared(const LastFileTiming& timing) {
    std::lock_guard g(lastWriters_);
    // Only writers change the values, and they hold the lock: a plain look.
    if (lastSeq_.load(std::memory_order_relaxed) != 0 && timing.end < lastEnd_.load(std::memory_order_relaxed))
        return;
    setLastFile(timing);
}

std::optional<LastFileTiming> ProgressRecord::takeLastFile() {
    const auto [t, seq] = readLast();
    if (seq == takenSeq_.load(std::memory_order_relaxed)) return std::nullopt;
    takenSeq_.store(seq, std::memory_order_relaxed);
    if (t.start == 0 && t.end == 0) return std::nullopt;
    return t;
}

void ProgressRecord::setError(std::string text, std::string path) {
    std::lock_guard g(mutex_);
    if (failed_.load(std::memory_order_relaxed)) return;
    error_ = std::move(text);
    errorPath_ = std::move(path);
    failed_.store(true, std::memory_order_release);
}

std::string ProgressRecord::error() const {
    std::lock_guard g(mutex_);
    return error_;
}

std::string ProgressRecord::errorPath() const {
    std::lock_guard g(mutex_);
    return errorPath_;
}

}  // namespace morvick
