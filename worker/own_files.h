#pragma once
// The program's own files (the per-file log, the timeline, the history) that
// may lie inside the measured tree: neither walk counts or reads them. Known
// by device and file number, not by name, so that a link, another spelling
// of the path or a file system that ignores case does not let one through.
//
// A front end adds a file's path once the file exists (any thread, any
// time, also while the walks run; no file system call, so the window's
// thread may). The worker looks the paths up at the start of each walk
// (resolve()). A file added after the survey began is then left out of the
// test only, which can make the test's count lower than the survey's, never
// higher; a file that cannot be looked up is not known, and is read like any.
// The look-up runs on a thread of its own and is waited for only a while
// (kLookUpWait): the history may sit on a share that has stopped answering,
// and the walk must not wait on it. A file not looked up in time is not known
// until its answer comes. Made with make_shared only (the look-up's thread
// keeps it alive).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dir_entry.h"

namespace morvick {

class OwnFiles : public std::enable_shared_from_this<OwnFiles> {
public:
    static constexpr std::chrono::milliseconds kLookUpWait{1000};

    void add(std::string path);

    // Worker side. Looks up the paths added since the last call, waiting at
    // most kLookUpWait for the answers.
    void resolve();
    // Cheap while no file is known: one atomic load.
    bool any() const { return count_.load(std::memory_order_acquire) != 0; }
    // Whether one of the known files lies in the directory.
    bool inDirectory(const platform::DirIdentity& directory) const;
    bool isOwn(const platform::DirIdentity& file) const;

private:
    struct Entry {
        platform::DirIdentity file, directory;
    };
    mutable std::mutex mutex_;  // held only to add or to look through a few entries
    std::vector<Entry> entries_;
    std::vector<std::string> pending_;
    std::atomic<std::size_t> count_{0};
    int lookUps_ = 0;  // look-ups under way, under mutex_
    std::condition_variable lookedUp_;
};

}  // namespace morvick
