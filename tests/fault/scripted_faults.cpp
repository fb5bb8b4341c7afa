/*
 * Implements the platform fault hooks by passing each call to an optional lambda that the test
 * supplies, with a neutral result (0, or true for listEntry) when none is set. Every hook holds an
 * InCall guard while it runs, so calls_ counts the hook calls in progress and quiesce() can wait
 * for it to reach zero. Hooks given a file handle turn it into the path that fileOpened recorded.
 * The ledger (opens per path, reads per handle, bytes per path and in total) is kept under mutex_,
 * and the lambdas are called outside that lock. InstalledFaults installs the hooks for its
 * lifetime; when it goes, it waits for threads started meanwhile, uninstalls the hooks, then
 * quiesces.
 */
#include "tests/fault/scripted_faults.h"

#include "tests/fault/thread_census.h"

#include <thread>

namespace morvick::test {

class ScriptedFaults::InCall {
public:
    // The count rises before the hook's body runs and falls with a release after it; quiesce's
    // acquire load pairs with that release, so the body's effects are visible once it reads zero.
    explicit InCall(std::atomic<int>& n) : n_(n) { n_.fetch_add(1, std::memory_order_acq_rel); }
    ~InCall() { n_.fetch_sub(1, std::memory_order_release); }

private:
    std::atomic<int>& n_;
};

void ScriptedFaults::quiesce() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every millisecond and gives up after 10 s, returning whether or not calls remain.
    while (calls_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int ScriptedFaults::openDirectory(const std::string& dir) {
    InCall call(calls_);
    return onOpenDirectory ? onOpenDirectory(dir) : 0;
}

int ScriptedFaults::readDirectory(const std::string& dir, std::size_t entriesSoFar) {
    InCall call(calls_);
    return onReadDirectory ? onReadDirectory(dir, entriesSoFar) : 0;
}

int ScriptedFaults::statEntry(const std::string& dir, std::string_view name) {
    InCall call(calls_);
    return onStatEntry ? onStatEntry(dir, name) : 0;
}

bool ScriptedFaults::listEntry(const std::string& dir, platform::DirEntry& entry) {
    InCall call(calls_);
    return onListEntry ? onListEntry(dir, entry) : true;
}

void ScriptedFaults::phaseEnded() {
    InCall call(calls_);
    if (onPhaseEnded) onPhaseEnded();
}

int ScriptedFaults::openFile(const std::string& path) {
    InCall call(calls_);
    return onOpenFile ? onOpenFile(path) : 0;
}

void ScriptedFaults::fileOpened(const std::string& path, platform::FileHandle file) {
    InCall call(calls_);
    std::lock_guard g(mutex_);
    // Assignment replaces any earlier entry for a handle that is reused, restarting its read count
    // at 0.
    open_[file] = Open{path, 0};
    ++opens_[path];
    ++totalOpens_;
}

int ScriptedFaults::readFile(platform::FileHandle file, std::uint32_t& count) {
    InCall call(calls_);
    std::string path;
    int readNo;
    {
        std::lock_guard g(mutex_);
        // operator[] inserts an entry with an empty path for a handle fileOpened never saw; a
        // handle's first read gets readNo 1, since reads starts at 0.
        Open& o = open_[file];
        readNo = ++o.reads;
        path = o.path;
    }
    // Called without the ledger's lock: a script may block here.
    return onReadFile ? onReadFile(path, readNo, count) : 0;
}

void ScriptedFaults::fileRead(platform::FileHandle file, std::int64_t result) {
    InCall call(calls_);
    std::string path;
    {
        std::lock_guard g(mutex_);
        path = open_[file].path;
        // Only positive results add bytes; 0 and negative results still reach onFileRead but leave
        // the ledger alone.
        if (result > 0) {
            bytes_[path] += result;
            totalBytes_ += result;
        }
    }
    if (onFileRead) onFileRead(path, result);
}

int ScriptedFaults::dropCachedPages(platform::FileHandle file) {
    InCall call(calls_);
    // With no script set, returns 0 without touching the lock or the ledger.
    if (!onDropCachedPages) return 0;
    std::string path;
    {
        std::lock_guard g(mutex_);
        path = open_[file].path;
    }
    return onDropCachedPages(path);
}

int ScriptedFaults::lookAtCache(platform::FileHandle file) {
    InCall call(calls_);
    if (!onLookAtCache) return 0;
    std::string path;
    {
        std::lock_guard g(mutex_);
        path = open_[file].path;
    }
    return onLookAtCache(path);
}

int ScriptedFaults::closeFile(platform::FileHandle file) {
    InCall call(calls_);
    if (!onCloseFile) return 0;
    std::string path;
    {
        std::lock_guard g(mutex_);
        path = open_[file].path;
    }
    return onCloseFile(path);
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

// The thread count is taken before the hooks are installed, so any worker that starts afterwards
// is above it.
InstalledFaults::InstalledFaults(ScriptedFaults& hooks) : hooks_(hooks), threadsBefore_(liveThreads()) {
    platform::installFaultHooks(&hooks);
}

InstalledFaults::~InstalledFaults() {
    // Waits for threads started since construction, then uninstalls so no new call can begin, then
    // waits out the calls already inside.
    waitForThreadsAtMost(threadsBefore_, std::chrono::seconds(10));
    platform::installFaultHooks(nullptr);
    hooks_.quiesce();
}

}  // namespace morvick::test
