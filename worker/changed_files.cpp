#include "worker/changed_files.h"

namespace morvick {

void ChangedFiles::add(std::string_view path, std::int64_t sizeThen, std::int64_t bytesRead) {
    count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::lock_guard g(mutex_);
    if (kept_.size() < kKept) kept_.push_back({std::string(path), sizeThen, bytesRead});
}

std::vector<ChangedFile> ChangedFiles::keptCopy() const {
    std::lock_guard g(mutex_);
    return kept_;
}

}  // namespace morvick
