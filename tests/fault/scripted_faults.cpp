#include "tests/fault/scripted_faults.h"

#include "tests/fault/thread_census.h"

namespace morvick::test {

int ScriptedFaults::openDirectory(const std::string& dir) { return onOpenDirectory ? onOpenDirectory(dir) : 0; }

bool ScriptedFaults::listEntry(const std::string& dir, platform::DirEntry& entry) {
    return onListEntry ? onListEntry(dir, entry) : true;
}

int ScriptedFaults::openFile(const std::string& path) { return onOpenFile ? onOpenFile(path) : 0; }

void ScriptedFaults::fileOpened(const std::string& path, platform::FileHandle file) {
    std::lock_guard g(mutex_);
    open_[file] = Open{path, 0};
    ++opens_[path];
    ++totalOpens_;
}

int ScriptedFaults::readFile(platform::FileHandle file, std::uint32_t& count) {
    std::string path;
    int readNo;
    {
        std::lock_guard g(mutex_);
        Open& o = open_[file];
        readNo = ++o.reads;
        path = o.path;
    }
    // Called without the ledger's lock: a script may block here.
    return onReadFile ? onReadFile(path, readNo, count) : 0;
}

void ScriptedFaults::fileRead(platform::FileHandle file, std::int64_t result) {
    std::string path;
    {
        std::lock_guard g(mutex_);
        path = open_[file].path;
        if (result > 0) {
            bytes_[path] += result;
            totalBytes_ += result;
        }
    }
    if (onFileRead) onFileRead(path, result);
}

int ScriptedFaults::opensOf(const std::string& path) const {
    std::lock_guard g(mutex_);
    auto it = opens_.find(path);
    return it == opens_.end() ? 0 : it->second;
}

int ScriptedFaults::totalOpens() const {
    std::lock_guard g(mutex_);
    return totalOpens_;
}

std::int64_t ScriptedFaults::bytesRead() const {
    std::lock_guard g(mutex_);
    return totalBytes_;
}

std::int64_t ScriptedFaults::bytesReadOf(const std::string& path) const {
    std::lock_guard g(mutex_);
    auto it = bytes_.find(path);
    return it == bytes_.end() ? 0 : it->second;
}

InstalledFaults::InstalledFaults(platform::FaultHooks& hooks) : threadsBefore_(liveThreads()) {
    platform::installFaultHooks(&hooks);
}

InstalledFaults::~InstalledFaults() {
    waitForThreadsAtMost(threadsBefore_, std::chrono::seconds(10));
    platform::installFaultHooks(nullptr);
}

}  // namespace morvick::test
