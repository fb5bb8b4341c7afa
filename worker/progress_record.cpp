#include "worker/progress_record.h"

namespace morvick {

std::string ProgressRecord::CurFile() const {
    std::lock_guard g(mutex_);
    return curFile_;
}

std::string ProgressRecord::CurDir() const {
    std::lock_guard g(mutex_);
    return curDir_;
}

void ProgressRecord::currentItem(std::string& dir, std::string& file) const {
    std::lock_guard g(mutex_);
    dir = curDir_;
    file = curFile_;
}

void ProgressRecord::setCurrentItem(std::string_view dir, std::string_view file) {
    std::lock_guard g(mutex_);
    // assign() reuses the capacity: no allocation once the longest name passed.
    if (curDir_ != dir) curDir_.assign(dir);
    curFile_.assign(file);
}

std::uint64_t ProgressRecord::LastStart() const {
    std::lock_guard g(mutex_);
    return last_.start;
}

std::uint64_t ProgressRecord::LastEnd() const {
    std::lock_guard g(mutex_);
    return last_.end;
}

void ProgressRecord::setLastFile(const LastFileTiming& timing) {
    std::lock_guard g(mutex_);
    last_ = timing;
}

std::optional<LastFileTiming> ProgressRecord::takeLastFile() {
    std::lock_guard g(mutex_);
    if (last_.start == 0 && last_.end == 0) return std::nullopt;
    LastFileTiming t = last_;
    last_ = {};
    return t;
}

void ProgressRecord::setError(std::string text) {
    std::lock_guard g(mutex_);
    if (failed_.load(std::memory_order_relaxed)) return;
    error_ = std::move(text);
    failed_.store(true, std::memory_order_release);
}

std::string ProgressRecord::error() const {
    std::lock_guard g(mutex_);
    return error_;
}

}  // namespace morvick
