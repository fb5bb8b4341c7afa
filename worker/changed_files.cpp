#include "worker/changed_files.h"

namespace morvick {

void ChangedFiles::add(std::string_view path, std::int64_t sizeThen, std::int64_t bytesRead) {
    // Rare (a file that changed): a locked add costs nothing here, and
    // several readers may add at once.
    count_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard g(mutex_);
    if (kept_.size() < kKept) kept_.push_back({std::string(path), sizeThen, bytesRead});
}

std::vector<ChangedFile> ChangedFiles::keptCopy() const {
    std::lock_guard g(mutex_);
    return kept_;
}

}  // namespace morvick
