#pragma once
// Seam through which tests inject the failures of real disks and shares into
// the platform layer. Production code never installs hooks; each platform
// operation then pays one acquire load of the hook pointer (so a test's hooks
// are seen whole by the worker thread that picks them up).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dir_entry.h"
#include "platform/file_access.h"

namespace morvick::platform {

// The system calls that a signal can interrupt part-way (EINTR) and that the
// platform layer retries.
enum class InterruptibleCall { OpenFile, ReadFile };

class FaultHooks {
public:
    virtual ~FaultHooks() = default;
    // Before a directory is opened: a non-zero error code makes it unreadable.
    virtual int openDirectory(const std::string& directoryText) { (void)directoryText; return 0; }
    // Before each step of the system's listing of a directory (readdir,
    // FindNextFileW), with the number of entries it listed so far: a
    // non-zero error code makes that step fail, ending the listing there.
    virtual int readDirectory(const std::string& directoryText, std::size_t entriesSoFar) {
        (void)directoryText; (void)entriesSoFar; return 0;
    }
    // Before a listed name's type or size is looked up with a stat that
    // follows links (POSIX): a non-zero error code makes the stat fail.
    virtual int statEntry(const std::string& directoryText, std::string_view name) {
        (void)directoryText; (void)name; return 0;
    }
    // Each entry a listing is about to yield: false drops it. May change the
    // entry's size, or throw to stand for a fault inside the search call.
    virtual bool listEntry(const std::string& directoryText, DirEntry& entry) {
        (void)directoryText; (void)entry; return true;
    }
    // Before a file is opened: a non-zero error code makes the open fail. May
    // throw to stand for a fault raised by the open call.
    virtual int openFile(const std::string& path) { (void)path; return 0; }
    // Before a line is appended to a file of the program's own (the run
    // history): may block (a home folder on a share that stopped answering)
    // or return a non-zero error code to make the append fail.
    virtual int appendFile(const std::string& path) { (void)path; return 0; }
    // After a file was opened, with its handle.
    virtual void fileOpened(const std::string& path, FileHandle file) { (void)path; (void)file; }
    // Before each readFile(): may block (a dead share), return a non-zero
    // error code to fail this read, or lower count to stand for a system read
    // that hands over less than asked. The POSIX readFile() then reads on for
    // the rest of the count; the Windows one returns the short count as it
    // came, as _lread does.
    virtual int readFile(FileHandle file, std::uint32_t& count) { (void)file; (void)count; return 0; }
    // After each readFile(), with what it returned.
    virtual void fileRead(FileHandle file, std::int64_t result) { (void)file; (void)result; }
    // Before a file is closed: a non-zero error code makes the close report
    // that failure (the handle is closed all the same).
    virtual int closeFile(FileHandle file) { (void)file; return 0; }
    // Before a file's pages are dropped from the cache: a non-zero error code
    // makes the eviction fail.
    virtual int dropCachedPages(FileHandle file) { (void)file; return 0; }
    // Before the cache is asked how much of a file it holds: a non-zero
    // error code makes the look fail.
    virtual int lookAtCache(FileHandle file) { (void)file; return 0; }
    // On the worker's thread, just after a phase of the run has ended in its
    // state (ReadyToTest, Completed) and before anything else is told of it:
    // lets a test land a front end's calls on that moment.
    virtual void phaseEnded() {}
    // Before each attempt of an interruptible call: true makes this attempt
    // fail with EINTR, as a signal landing in it would, without making the
    // call, so the caller's retry loop has to try again.
    virtual bool interruptCall(InterruptibleCall call) { (void)call; return false; }
    // Before the mount table's watch is opened: a non-zero error code makes
    // the system refuse it.
    virtual int openMountWatch() { return 0; }
};

namespace detail {
extern std::atomic<FaultHooks*> installedHooks;
bool interruptedBy(FaultHooks& hooks, InterruptibleCall call);
}  // namespace detail

// The hooks are borrowed and must outlive their installation; nullptr removes.
void installFaultHooks(FaultHooks* hooks);
// Inline, as every system call of the walks asks first: without hooks (every
// run outside the tests) the asking costs a load and a branch.
inline FaultHooks* faultHooks() { return detail::installedHooks.load(std::memory_order_acquire); }

// True (errno set to EINTR) when the installed hooks interrupt this attempt.
inline bool interruptedByHooks(InterruptibleCall call) {
    FaultHooks* hooks = faultHooks();
    return hooks && detail::interruptedBy(*hooks, call);
}

}  // namespace morvick::platform
