#include "worker/own_files.h"

#include "platform/file_access.h"
#include "platform/path_text.h"

namespace morvick {

void OwnFiles::add(std::string path) {
    std::lock_guard g(mutex_);
    pending_.push_back(std::move(path));
}

void OwnFiles::resolve() {
    std::vector<std::string> paths;
    {
        std::lock_guard g(mutex_);
        paths.swap(pending_);
    }
    // Looked up off the lock: a front end's add() never waits for a disk.
    std::vector<Entry> found;
    for (const std::string& path : paths) {
        const std::optional<platform::DirIdentity> file = platform::fileIdentity(path);
        // The directory as the path names it: where the walks list the file.
        const std::size_t cut = path.find_last_of(platform::kDirSeparator);
        const std::string directory = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
        const std::optional<platform::DirIdentity> dir = platform::fileIdentity(directory);
        if (file && dir) found.push_back({*file, *dir});
    }
    std::lock_guard g(mutex_);
    entries_.insert(entries_.end(), found.begin(), found.end());
    count_.store(entries_.size(), std::memory_order_release);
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
