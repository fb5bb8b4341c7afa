#pragma once
// One run of the benchmark: a background thread that surveys a tree, waits
// for Start, then reads and times every counted file, publishing its figures
// in a ProgressRecord that front ends read on their own tick. A front end
// drives it only through a RunSession (worker/run_session.h), which holds the
// order of its state changes; here it can only be watched.
//
// Ownership: the TWorkThread object is the front end's handle. The thread,
// its progress record, its read buffer, its copy of the start directory and
// of the masks live in a core that the handle and the thread share, so
// destroying the handle never waits: it cancels the run and lets the thread
// go, and a thread stuck in a read on a dead share finishes that read later
// on its own data, touching nothing of its former owner.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/mount_table.h"
#include "worker/file_observer.h"
#include "worker/file_time_histogram.h"
#include "worker/interrupted_reads.h"
#include "worker/own_files.h"
#include "worker/progress_record.h"
#include "worker/reader_figures.h"
#include "worker/run_control.h"
#include "worker/run_findings.h"
#include "worker/run_state.h"

namespace morvick {

// The size of each read of the read test.
inline constexpr std::uint32_t kTestReadSize = 65535;

struct WorkOptions {
    // Evict each file's pages from the system's cache before its timed read
    // (outside the timing), so reads come from the device or the share.
    bool evictBeforeRead = false;
    // Ask the system, before each timed read (outside the timing), how much
    // of the file is already in its cache; off only to measure what asking
    // costs.
    bool lookAtCache = true;
    // Enter no directory on another device than the start directory's (as
    // find -xdev, du -x, rsync -x): counted as skipped, like the kernel's own
    // trees, which are never entered.
    bool oneFileSystem = false;
    // Enter the directories that links lead to outside the start directory,
    // as the walks enter whatever a listing calls a directory. Off (find
    // -P): such a link is counted as a subdirectory not entered, as a loop
    // is. Either way the report names them (RunFindings::linksOut).
    bool followLinksOut = true;
    // Told of every file of the read test as it finishes; none when null.
    std::shared_ptr<FileObserver> fileObserver;
    // The front end's own files, which neither walk counts or reads; none
    // when null. The front end may add to it while the run goes on.
    std::shared_ptr<OwnFiles> ownFiles;
    // How many readers share the walks, 1 to kMaxReaders (a count outside is
    // taken as the nearest end). With more than one, the file observer is
    // called from several threads, one call at a time.
    int readers = 1;
    // The part of the tree this run takes; the whole by default.
    ShardPart shard;
};
// The options of a run that evicts (cold) or not, and nothing else.
inline WorkOptions evictingOptions(bool evict) {
    WorkOptions o;
    o.evictBeforeRead = evict;
    return o;
}

// The mount that holds the start directory, as the worker found it when its
// run began (platform::mountOfDirectory, off the front end's thread).
struct StartMount {
    bool looked = false;  // false until the worker has looked
    bool found = false;
    platform::MountedVolume volume;
    std::string why;  // why none was found
};

class RunSession;

class TWorkThread {
public:
    // The thread starts halted and stays so until its session starts it: a
    // worker made outside a session does nothing. The masks are copied, so
    // the caller may change its list at once.
    TWorkThread(std::string startDir, const std::vector<std::string>& masks, bool recursive,
                WorkOptions options = {});
    // Discards the run without waiting for the thread (see above).
    ~TWorkThread();
    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;

    ProgressRecord& progress();
    const ProgressRecord& progress() const;
    RunState state() const { return progress().State.load(std::memory_order_acquire); }

    // Waits up to `timeout` for the worker to reach ReadyToTest or Completed,
    // to fail, or to end; true when one of those holds.
    bool waitForPhaseEnd(std::chrono::milliseconds timeout) const;
    // Waits up to `timeout` for the start directory's open to return
    // (ProgressRecord::StartOpen) or the worker to end; true when one of
    // those holds. The open may never return on a dead share.
    bool waitForStartOpen(std::chrono::milliseconds timeout) const;
    // True once the thread body has returned (after completion, failure or
    // cancellation).
    bool finished() const;

    const FileTimeHistogram& fileTimes() const;
    // Opens and closes, slowest files, sparse files, the cache's share.
    const RunFindings& findings() const;
    // A copy, taken under a lock that the worker holds only to store it.
    StartMount startMount() const;
    // Nanoseconds of test time so far, halts and the file observer's calls
    // excluded.
    std::uint64_t testNs() const;
    // The tick (platform::tickMs) at which the test's last file was done;
    // empty until the test has ended, and after a cancelled one.
    std::optional<std::int64_t> testEndTick() const;
    // The system clock (milliseconds since 1970, UTC) when the test's first
    // reader started and when its last reader ended, one reading each,
    // taken beside the test's own clock. Empty until taken: the start when
    // the test never began, the end also when it was cancelled.
    std::optional<std::int64_t> testStartedAt() const;
    std::optional<std::int64_t> testEndedAt() const;
    // One row per reader (options().readers rows), read without waiting.
    std::vector<ReaderFigures> readerFigures() const;
    // The span in which every reader had work (reader_figures.h).
    AllActiveSpan allActive() const;
    // The files being read when the run stopped, cut off before their end
    // and so not counted as processed (worker/interrupted_reads.h); empty
    // for a completed run. Read without waiting.
    std::vector<InterruptedFile> interruptedFiles() const;

    const std::string& startDir() const;
    bool recursive() const;
    const WorkOptions& options() const;

    struct Core;

private:
    // The session's levers; each is one step of a protocol that only the
    // session knows the order of.
    friend class RunSession;
    // Idle -> Calculating, and lets the thread go.
    void beginSurvey();
    // `from` -> `to` if the state is still `from`, then lets the thread go;
    // false (nothing changed) otherwise.
    bool moveAndResume(RunState from, RunState to);
    // Moves from `from` to Paused only if the worker is still in that phase
    // and halts it at its next entry or read; false when it has just finished
    // the phase (ReadyToTest or Completed), so a late click never halts a
    // finished phase.
    bool pauseFrom(RunState from);
    // Halts the thread where it is, the state left as it stands.
    void halt();

    std::shared_ptr<Core> core_;
};

}  // namespace morvick
