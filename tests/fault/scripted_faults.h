#pragma once
// Fault hooks that a test scripts with lambdas, and that keep a ledger of
// what the platform layer was asked to do (opens, system reads, bytes), so a
// test can tell "the figures say N bytes" from "N bytes were really read".
//
// Installed for the lifetime of an InstalledFaults; the hooks are global, so
// a test that leaves a worker blocked inside them must let it go and wait for
// it before the guard and the hooks go away.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/fault_hooks.h"

namespace morvick::test {

class ScriptedFaults : public platform::FaultHooks {
public:
    // Each may be left empty. Set them before installing: the worker reads
    // them without a lock.
    std::function<int(const std::string& dir)> onOpenDirectory;
    std::function<int(const std::string& dir, std::size_t entriesSoFar)> onReadDirectory;
    std::function<int(const std::string& dir, std::string_view name)> onStatEntry;
    std::function<bool(const std::string& dir, platform::DirEntry& entry)> onListEntry;
    std::function<int(const std::string& path)> onOpenFile;
    // path of the file, number of this system read of it (from 1), count.
    std::function<int(const std::string& path, int readNo, std::uint32_t& count)> onReadFile;
    std::function<void(const std::string& path, std::int64_t result)> onFileRead;
    std::function<int(const std::string& path)> onDropCachedPages;
    std::function<int(const std::string& path)> onLookAtCache;
    std::function<int(const std::string& path)> onCloseFile;
    std::function<void()> onPhaseEnded;

    int openDirectory(const std::string& dir) override;
    int readDirectory(const std::string& dir, std::size_t entriesSoFar) override;
    int statEntry(const std::string& dir, std::string_view name) override;
    bool listEntry(const std::string& dir, platform::DirEntry& entry) override;
    int openFile(const std::string& path) override;
    void fileOpened(const std::string& path, platform::FileHandle file) override;
    int readFile(platform::FileHandle file, std::uint32_t& count) override;
    void fileRead(platform::FileHandle file, std::int64_t result) override;
    int dropCachedPages(platform::FileHandle file) override;
    int lookAtCache(platform::FileHandle file) override;
    int closeFile(platform::FileHandle file) override;
    void phaseEnded() override;

    // Waits (bounded) until no hook call is in progress, and orders every
    // call made so far before what the caller does next (so a test may then
    // destroy what the scripts touched).
    void quiesce() const;

    // The ledger.
    int opensOf(const std::string& path) const;
    int totalOpens() const;
    std::int64_t bytesRead() const;  // sum of what the system reads returned
    std::int64_t bytesReadOf(const std::string& path) const;

private:
    class InCall;
    mutable std::atomic<int> calls_{0};
    struct Open {
        std::string path;
        int reads = 0;
    };
    mutable std::mutex mutex_;
    std::map<platform::FileHandle, Open> open_;  // by handle, while open
    std::map<std::string, int> opens_;
    std::map<std::string, std::int64_t> bytes_;
    std::int64_t totalBytes_ = 0;
    int totalOpens_ = 0;
};

// Also makes sure, when it goes, that no worker started meanwhile is still
// inside the hooks: it waits (bounded) for the threads started since to end,
// which a failed assertion that left a worker running would otherwise race.
class InstalledFaults {
public:
    explicit InstalledFaults(ScriptedFaults& hooks);
    ~InstalledFaults();
    InstalledFaults(const InstalledFaults&) = delete;
    InstalledFaults& operator=(const InstalledFaults&) = delete;

private:
    ScriptedFaults& hooks_;
    int threadsBefore_;
};

}  // namespace morvick::test
