/*
 * Keeps the program's own files known by identity. add() only queues path text. resolve() swaps
 * the queue out under mutex_ and hands the paths to a detached thread, which looks up each file
 * and its directory, appends the pairs, publishes the count for any() and signals lookedUp_.
 * inDirectory() and isOwn() scan the entries under the same mutex.
 */
#include "worker/own_files.h"

#include "platform/file_access.h"
#include "platform/path_text.h"

#include <thread>

namespace morvick {

void OwnFiles::add(std::string path) {
    std::lock_guard g(mutex_);
    pending_.push_back(std::move(path));
}

void OwnFiles::resolve() {
    std::vector<std::string> paths;
    {
        std::lock_guard g(mutex_);
        // Nothing queued: no thread starts and no wait follows.
        if (pending_.empty()) return;
        paths.swap(pending_);
        ++lookUps_;
    }
    // Looked up off the lock, so a front end's add() never waits for a disk,
    // and off the walk's thread (own_files.h).
    std::thread([self = shared_from_this(), paths = std::move(paths)] {
        std::vector<Entry> found;
        for (const std::string& path : paths) {
            const std::optional<platform::DirIdentity> file = platform::fileIdentity(path);
            // The directory as the path names it: where the walks list the file.
            const std::size_t cut = path.find_last_of(platform::kDirSeparator);
            // cut + 1 keeps the separator, so the directory text ends with it; a bare name falls
            // back to ".".
            const std::string directory = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
            const std::optional<platform::DirIdentity> dir = platform::fileIdentity(directory);
            // A path whose file or directory lookup fails is dropped and not retried.
            if (file && dir) found.push_back({*file, *dir});
        }
        std::lock_guard g(self->mutex_);
        self->entries_.insert(self->entries_.end(), found.begin(), found.end());
        self->count_.store(self->entries_.size(), std::memory_order_release);
        --self->lookUps_;
        self->lookedUp_.notify_all();
    }).detach();
    std::unique_lock g(mutex_);
    // lookUps_ counts every look-up still under way, including one from an earlier call that timed
    // out, so a late thread can hold each later wait to the full kLookUpWait.
    lookedUp_.wait_for(g, kLookUpWait, [this] { return lookUps_ == 0; });
}

bool OwnFiles::inDirectory(const platform::DirIdentity& directory) const {
    std::lock_guard g(mutex_);
    for (const Entry& e : entries_)
        if (e.directory == directory) return true;
    return false;
}

bool OwnFiles::isOwn(const platform::DirIdentity& file) const {
    std::lock_guard g(mutex_);
    for (const Entry& e : entries_)
        if (e.file == file) return true;
    return false;
}

}  // namespace morvick
