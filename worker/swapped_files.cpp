/*
 * Tracks, by path hash, which of the first kNamedFiles surveyed files the read test met, and keeps
 * the test's files that the survey had not counted. surveyed() fills named_ under the mutex. The
 * first found() sorts a key index once; after that, finds read the index without the lock and set
 * each match's own atomic flag. The report calls copy under the mutex.
 */
#include "worker/swapped_files.h"

#include <algorithm>

namespace morvick {

void SwappedFiles::surveyed(std::uint64_t key, std::string_view dir, std::string_view name) {
    // Once full_ is set, later calls return without the lock; a call after sealing sets it too.
    if (full_.load(std::memory_order_relaxed)) return;
    std::lock_guard g(mutex_);
    if (sealed_ || named_.size() >= kNamedFiles) {
        full_.store(true, std::memory_order_relaxed);
        return;
    }
    std::string path;
    path.reserve(dir.size() + name.size());
    path.append(dir).append(name);
    // std::atomic cannot be moved, so the flag sits behind a pointer, which lets named_ grow.
    named_.push_back({key, std::move(path), std::make_unique<std::atomic<bool>>(false)});
}

void SwappedFiles::sealLocked() const {
    if (sealed_) return;
    sealed_ = true;
    byKey_.reserve(named_.size());
    for (std::size_t i = 0; i < named_.size(); ++i) byKey_.emplace_back(named_[i].key, i);
    std::sort(byKey_.begin(), byKey_.end());
    // The release pairs with found()'s acquire load, so a finder that sees the flag also sees the
    // finished byKey_.
    sealedFlag_.store(true, std::memory_order_release);
}

void SwappedFiles::found(std::uint64_t key) {
    // The survey is over when the test finds: sealed once, then read only.
    if (!sealedFlag_.load(std::memory_order_acquire)) {
        std::lock_guard g(mutex_);
        sealLocked();
    }
    // A file that matched two masks is surveyed twice, under one key: one
    // find marks both.
    for (auto it = std::lower_bound(byKey_.begin(), byKey_.end(), std::pair<std::uint64_t, std::size_t>{key, 0});
         it != byKey_.end() && it->first == key; ++it)
        named_[it->second].met->store(true, std::memory_order_relaxed);
}

void SwappedFiles::notSurveyed(std::string_view path) {
    notSurveyed_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard g(mutex_);
    if (notSurveyedKept_.size() < kKept) notSurveyedKept_.emplace_back(path);
}

std::vector<std::string> SwappedFiles::notSurveyedKept() const {
    std::lock_guard g(mutex_);
    return notSurveyedKept_;
}

std::vector<std::string> SwappedFiles::notFoundNamed() const {
    std::lock_guard g(mutex_);
    std::vector<std::string> out;
    for (const Named& n : named_) {
        if (out.size() >= kKept) break;
        if (!n.met->load(std::memory_order_relaxed)) out.push_back(n.path);
    }
    return out;
}

}  // namespace morvick
