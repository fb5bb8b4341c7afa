#pragma once
// The shared core of a TWorkThread: what the thread owns and works on.
// Internal to the worker; front ends use work_thread.h.

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dir_entry.h"
#include "platform/file_access.h"
#include "platform/directory_reader.h"
#include "platform/path_text.h"
#include "worker/run_findings.h"
#include "worker/shard_filter.h"
#include "worker/survey_sizes.h"
#include "worker/work_thread.h"

namespace morvick {

inline constexpr std::size_t kBufferSize = 65536;
inline constexpr std::uint32_t kReadSize = kTestReadSize;

// `path`: the directory and the mask that would go past the limit.
class PathTooLongError : public std::runtime_error {
public:
    explicit PathTooLongError(std::string path)
        : std::runtime_error("Path above 250 characters"), path(std::move(path)) {}
    std::string path;
};

// The chain of directories the walk is inside, for stopping at loops.
struct AncestorLink {
    platform::DirIdentity id;
    const AncestorLink* up;
};

// True when `id` is one of the directories in the chain.
inline bool isAncestor(const platform::DirIdentity& id, const AncestorLink* chain) {
    for (; chain; chain = chain->up)
        if (chain->id == id) return true;
    return false;
}

// One directory's place on the walk's chain of ancestors.
class WalkPlace {
public:
    explicit WalkPlace(const AncestorLink* up) : here_{{}, up}, up_(up) {}
    WalkPlace(const WalkPlace&) = delete;
    WalkPlace& operator=(const WalkPlace&) = delete;
    // False when the directory is already on the chain (a link leading back
    // into the walk): the caller has counted it as a subdirectory, and it is
    // not entered again. A directory of unknown identity is entered.
    bool enter(const platform::DirectoryReader& reader) {
        if (auto id = reader.identity()) {
            if (isAncestor(*id, up_)) return false;
            here_.id = *id;
            known_ = true;
        }
        return true;
    }
    // The chain to hand to this directory's subdirectories.
    const AncestorLink* chain() const { return known_ ? &here_ : up_; }
    // The nearest directory above of known identity; nullptr at the start.
    const AncestorLink* up() const { return up_; }

private:
    AncestorLink here_;
    const AncestorLink* up_;
    bool known_ = false;
};

// A file for both walks: not "." or "..", no directory or volume-label bit,
// no error.
inline bool isWalkFile(const platform::DirEntry& e) {
    return e.error == 0 && e.name != "." && e.name != ".." &&
           !(e.attributes & (platform::kAttrDirectory | platform::kAttrVolumeLabel));
}

struct TWorkThread::Core {
    Core(std::string startDir, std::vector<std::string> masks, bool recursive, WorkOptions options);

    const std::string StartDir;
    const std::vector<std::string> Masks;
    const bool Recursive;
    const WorkOptions options;

    ProgressRecord record;
    RunControl control;
    // The worker's own lock. It guards nothing against another thread: only
    // the worker takes it, around the survey's additions to the totals (once
    // a listing) and to the directory count, and no other thread (a front
    // end, a refresh, the session) ever does, nor may: every figure of the
    // record is readable on its own without it (progress_record.h). What it
    // marks is the survey's one compound step, the totals moving together
    // with the item published beside them; one thread makes every step of a
    // walk, so they never interleave anyway. Uncontended, it costs an atomic
    // pair a listing, and the walks never take it per file.
    std::recursive_mutex Lock;
    std::unique_ptr<unsigned char[]> Buffer;
    std::uint64_t ReadStart = 0;  // microseconds, the fine clock
    FileTimeHistogram histogram;
    RunFindings findings;
    SurveySizes surveyed;  // worker-only
    // The read test's current directory: its text's hash and length, so that
    // a file's key hashes only its name (worker-only).
    std::uint64_t testDirHash = 0;
    std::size_t testDirLength = 0;
    std::uint64_t surveyKey(const std::string& path) const {
        return SurveySizes::of(testDirHash, std::string_view(path).substr(testDirLength));
    }
    WalkPhase phase = WalkPhase::Survey;  // worker-only

    std::atomic<std::uint64_t> testStartNs{0};
    std::atomic<std::uint64_t> testStartHaltedNs{0};
    std::atomic<std::uint64_t> testEndNs{0};
    std::atomic<std::uint64_t> testEndHaltedNs{0};
    // The system clock's readings (platform::systemClockMs) beside
    // testStartNs and testEndNs; kNoStamp until taken.
    static constexpr std::int64_t kNoStamp = INT64_MIN;
    std::atomic<std::int64_t> testStartedAtMs{kNoStamp};
    std::atomic<std::int64_t> testEndedAtMs{kNoStamp};
    // Nanoseconds spent in the options' observer, which is no test time.
    std::atomic<std::uint64_t> observerNs{0};
    std::atomic<std::int64_t> testEndTick{-1};
    std::atomic<bool> finished{false};
    // Stored once, by lookUpStartMount() as the run begins.
    mutable std::mutex mountMutex;
    StartMount mount;
    // Also reads the devices of the kernel's own file systems (worker-only).
    void lookUpStartMount();
    std::vector<std::uint64_t> systemDevices;  // worker-only
    std::uint64_t startDevice = 0;             // worker-only
    bool startDeviceKnown = false;             // worker-only
    // True when the open directory is not to be entered: it is on one of the
    // kernel's own file systems, or (oneFileSystem) on another device than
    // the start directory's; counted as skipped by the survey. Decided by the
    // directory's device, so both walks decide alike; a directory of unknown
    // identity is entered.
    bool skipsMount(const platform::DirectoryReader& reader, const AncestorLink* up);
    mutable std::mutex phaseMutex;
    mutable std::condition_variable phaseCv;

    void body();

    // The walks' checkpoint (RunControl::checkpoint): hands the current item
    // over first to a reader that asked (between reads of a long file), or
    // whatever the readers did when the worker is about to halt, so that a
    // halted worker's item is exact.
    // Every halt of a walk goes through here, so that AtHalt says when the
    // worker has reached a pause; an unhindered worker goes on without a
    // second look at the control (a halt that lands meanwhile is taken at the
    // next checkpoint).
    bool checkpoint() {
        ProgressRecord::bump(record.Answers);
        if (control.unhindered()) [[likely]] {
            record.serveCurrentItem();
            return true;
        }
        record.publishCurrentItem();
        record.AtHalt.store(true, std::memory_order_release);
        const bool go = control.checkpoint();
        record.AtHalt.store(false, std::memory_order_release);
        return go;
    }
    void notifyPhase();
    // Moves State from `from` to `to`, waiting out a pause that the front end
    // took just before; false when cancelled.
    bool finishPhase(RunState from, RunState to);

    // The walks. Both return early, leaving their figures as they are, once
    // the run is cancelled. Survey throws PathTooLongError.
    void Survey(const std::string& directory, const AncestorLink* up);
    void Test(const std::string& directory, const AncestorLink* up);
    // True when the file counts as processed: every file that opened, and
    // one that could not be opened or looked up (or is no longer a regular
    // file) only when the survey counted it, so that both walks count a
    // failed file alike (the survey leaves out a name it could not look up).
    // An open that raised a fault is recorded as a failed open. listedSize is -1 where the listing gave none; directory and nameAt, when
    // directory is not -1, let the file be opened relative to its directory
    // (platform::openForReading). A failed open, eviction or read is recorded
    // in the failure record.
    bool TimeFileRead(const std::string& path, std::int64_t listedSize, std::intptr_t directory = -1,
                      std::size_t nameAt = 0);

    // Whether the survey counted the file (its size is in `surveyed`).
    bool countedBySurvey(const std::string& path);
    // An own file that the test leaves out: one that was made while the
    // survey went (a log opened then) may have been counted by it, and is
    // taken off the survey's totals, so that both walks leave it out.
    void uncountOwnFile(const std::string& dir, std::string_view name);
    // Notes a file read whole (readWhole: nothing failed, no cancel) whose
    // bytes are not the size the survey saw (the open's size for a file it
    // did not count). Asked once of every file that opened.
    void noteChanged(const std::string& path, std::int64_t openSize, std::int64_t bytes, bool readWhole);

    // Counts a file whose blocks on its medium are under half its size and
    // at least kSparseShortfall short of it (allocated: -1 when unknown).
    void noteSparse(std::int64_t size, std::int64_t allocated);
    static constexpr std::int64_t kSparseShortfall = 64 * 1024;

    // Finds how much of the open file is in the system's cache (the run's
    // findings). A look costs a system call or two, several per cent of a
    // hot small file's read (bench/cache_look.sh), so of the files under
    // kCacheAlwaysLook only the first kCacheSmallFilesEach are looked at
    // each, and after them one in kCacheSampleEvery. A look that fails is
    // counted, never recorded as a failed read. True when the system was
    // asked (a look tried, failed or not), false for a file left unlooked.
    bool lookAtCache(platform::FileHandle file, std::int64_t size);
    static constexpr std::int64_t kCacheAlwaysLook = 4 << 20;
    // A whole look at a hot 96 MiB file takes about 0.15 ms, near 2 % of its
    // read: files of kCacheAlwaysLook or more are looked at in ranges.
    static constexpr std::int64_t kCacheRanges = 8;
    static constexpr std::int64_t kCacheRangeBytes = 256 << 10;
    static constexpr std::uint64_t kCacheSampleEvery = 32;
    static constexpr std::uint64_t kCacheSmallFilesEach = 256;
    std::uint64_t smallFilesSeen = 0;  // worker-only

    // After a cold run's eviction of the open file: where pages stayed
    // (pages not yet written to disk cannot be dropped, as after a tree was
    // just written), writes them back and evicts again, outside the timing,
    // counting the file when that emptied more of it. False with *error set
    // when the write-back or the second eviction failed; a look that fails
    // leaves the file as the first eviction left it.
    bool writeBackWhatStayed(platform::FileHandle file, std::int64_t size, int* error);

    // Keeps the record's longest file time and highest file speed.
    void noteMaxima(std::uint64_t activeNs, std::int64_t bytes);

    // Records a failure of the current walk with the system's text for code.
    void recordFailure(FailedOp op, std::string_view path, int code);
    // Hands one finished file to the options' observer, if any; code is the
    // file's first failure (0: none; -1: one without a system code).
    // openNs and closeNs: the file's open and close times (0: none); error,
    // when given, the failure's text in place of the system's for code.
    void tellObserver(const std::string& path, std::int64_t size, std::int64_t bytes, std::uint64_t ns,
                      FailedOp op, int code, std::uint64_t openNs, std::uint64_t closeNs,
                      std::string_view error = {});
    // A reader that did not open: recorded as a failed list; true when open.
    // The first call tells the record how the start directory's open went.
    bool opened(const platform::DirectoryReader& reader);
    bool startOpenTold = false;  // worker-only
    // The start directory as the survey found it (empty: unknown), for
    // telling at the test's start whether it is still the same directory: a
    // share that went away leaves its bare mount point in its place. False
    // (after recording the failure) when the test's start directory is
    // another one; true in the survey, or when either identity is unknown.
    std::optional<platform::DirIdentity> surveyedStart;  // worker-only
    bool sameStartDirectory(const platform::DirectoryReader& reader);
    // Records the failure that ended one of the reader's listings, if any.
    void checkListing(platform::DirectoryReader& reader);
    // Appends the names of the reader's subdirectories in listing order, "."
    // and ".." left out, so the reader can be dropped before descending; a
    // name whose type could not be looked up is recorded as a failed stat,
    // and a listing that broke as a failed list. False when the run was
    // cancelled part-way.
    bool collectSubdirectories(platform::DirectoryReader& reader, std::vector<std::string>& names);
    // Records an entry that came with an error as a failed stat; true then.
    // Asked of every entry of both walks, so the common answer is inline.
    bool failedEntry(const std::string& dir, const platform::DirEntry& e) {
        return e.error != 0 && recordFailedEntry(dir, e);
    }
    bool recordFailedEntry(const std::string& dir, const platform::DirEntry& e);

    // Whether the survey counts the listed file `e` of `dir`: every file of
    // a whole run; of a shard's, only its own, whose size (the listing of a
    // shard gives none, so that no other file is stat'ed) is looked up here
    // into `size`. A look-up that fails is recorded as a failed stat, and
    // the file is not counted, as the listing's own look-up would leave it.
    bool surveyTakes(const ShardFilter& shard, const platform::DirectoryReader& reader, const std::string& dir,
                     const platform::DirEntry& e, std::int64_t& size) {
        size = e.size;
        return shard.whole() || surveyTakesSlow(shard, reader, dir, e, size);
    }
    bool surveyTakesSlow(const ShardFilter& shard, const platform::DirectoryReader& reader, const std::string& dir,
                         const platform::DirEntry& e, std::int64_t& size);

    // Whether the front end's own files may lie in the reader's directory;
    // then isOwnFile() is asked of each of its files, which costs a look-up.
    bool ownFilesIn(const platform::DirectoryReader& reader) const {
        return options.ownFiles && options.ownFiles->any() && ownFilesInSlow(reader);
    }
    bool ownFilesInSlow(const platform::DirectoryReader& reader) const;
    bool isOwnFile(const platform::DirectoryReader& reader, const std::string& dir, std::string_view name) const;

    // The frame both walks share for one directory: `D` gets its trailing
    // separator, the directory is entered (not when it leads back into the
    // walk; one that cannot be opened is recorded as a failed list),
    // listFiles(reader) does the walk's own counting of its files,
    // and the subdirectories are collected (when recursive) before the
    // listing is dropped, so depth costs no handles. True when the walk goes
    // on into `subdirs`; false when it ends here (a loop, no recursion, a
    // cancel, or listFiles returned false).
    template <class ListFiles>
    bool walkFrame(std::string& D, WalkPlace& place, std::vector<std::string>& subdirs, ListFiles listFiles) {
        platform::ensureTrailingSeparator(D);
        // In the test, the directory alone is the current item until its
        // listing yields a file, handed over before the open: a listing that
        // does not answer is seen to wait on this directory, not on the file
        // read last. (The survey keeps its last file as the current item,
        // and a stall there names that file's directory.)
        if (phase == WalkPhase::Test) {
            record.setCurrentItem(D, {});
            record.publishCurrentItem();
        }
        platform::DirectoryReader reader(D);
        if (!opened(reader) || !place.enter(reader) || skipsMount(reader, place.up()) || !listFiles(reader))
            return false;
        return Recursive && collectSubdirectories(reader, subdirs);
    }
};

}  // namespace morvick
