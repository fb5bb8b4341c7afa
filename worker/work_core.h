#pragma once
// The shared core of a TWorkThread: what the thread owns and works on.
// Internal to the worker; front ends use work_thread.h.
//
// How the worker is put together, and where to start reading:
//   work_thread.h/.cpp   the run's handle for front ends, and the thread body
//                        (survey, wait for Start, test) with its phase ends;
//                        start here.
//   this header          the walk frame: one directory for both walks, at one
//                        reader and in the pool alike (walkFrame: enter, loop
//                        check, mount skip, start check, listing; takesEntry:
//                        failed entries, what is no file, shards, own files;
//                        eachSurveyFile / eachTestFile: the masks in order,
//                        the 250-character rule, the survey's counting steps).
//   survey_walk.cpp      the survey with one reader: recursion over the frame.
//   read_walk.cpp        the read test with one reader, and readListedFile,
//                        one file of the test for the recursion and the pool.
//   file_timer.cpp       one file's open, cache look, eviction, reads, close,
//                        maxima, last file and observer (TimeFileRead).
//   parallel_walk.cpp    the work sharing with several readers: the pool, its
//                        queues, the batches of files it deals, their bound;
//                        and the several readers' checkpoints and halts.
//   run_control.h        halts, resumes and cancels (the checkpoints' side).
//   walk_reader.h        what each reader keeps for itself: its slot of the
//                        figures, its histograms, its item, its buffer.
//   walk_common.cpp, walk_mounts.cpp, own_files.h, shard_filter.h
//                        the rules the frame applies: failures, the start
//                        directory, mounts, own files, shards.
//   progress_record.h, run_findings.h, survey_sizes.h, file_time_histogram.h
//                        the run's tally: what the walks count, and how a
//                        front end reads it without waiting.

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
#include "platform/tick.h"
#include "worker/repeat_tally.h"
#include "worker/interrupted_reads.h"
#include "worker/run_findings.h"
#include "worker/shard_filter.h"
#include "worker/survey_sizes.h"
#include "worker/walk_reader.h"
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
    // Whether the directory's identity is known, and then what it is.
    bool known() const { return known_; }
    const platform::DirIdentity& id() const { return here_.id; }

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

// The survey's counts of one reader that are not yet in the record's totals.
// They go there in steps of at most kStepEntries listed entries or kStepMs,
// whichever comes first, and at each listing's end: a wide directory's
// totals then move while it is listed, and a run stopped inside it reports
// what it had counted, at one lock and two adds a step rather than a file.
struct SurveyTally {
    static constexpr int kStepEntries = 256;
    // On the coarse tick, not the fine clock: the fine clock is the file
    // timer's, and a step of the counting needs no better than the tick.
    static constexpr std::uint64_t kStepMs = 50;
    // The clock is looked at every kClockEvery entries only.
    static constexpr int kClockEvery = 16;
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    int entries = 0;
    std::uint64_t since = platform::tickMs();
    void note(std::int64_t size) {
        ++files;
        bytes += size;
    }
    // Counts one listed entry; true when the tally is due in the totals.
    bool due() {
        if (++entries % kClockEvery != 0) return false;
        return entries >= kStepEntries || platform::tickMs() - since >= kStepMs;
    }
    void restart() {
        files = bytes = 0;
        entries = 0;
        since = platform::tickMs();
    }
};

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
    //
    // With several readers the lock is taken by each of them at those same
    // steps, and then it does keep them apart: the totals and the item
    // beside them move as one step of one reader.
    std::recursive_mutex Lock;
    FileTimeHistogram histogram;
    // Several readers: the run's histograms (histogram, the findings' open
    // and close times) made the sum of the readers' own, one caller at a time.
    std::mutex sumMutex;
    void sumHistograms();
    RunFindings findings;
    // With one reader, filled by the survey and found in order by the test;
    // with several, absorbed from the readers' own after the survey and
    // sealed (survey_sizes.h).
    SurveySizes surveyed;
    std::uint64_t surveyKey(const WalkReader& r, const std::string& path) const {
        return SurveySizes::of(r.testDirHash, std::string_view(path).substr(r.testDirLength));
    }
    std::optional<std::int64_t> surveyedSize(std::uint64_t key) {
        std::optional<std::int64_t> size = many ? surveyed.lookUp(key) : surveyed.find(key);
        if (size && phase == WalkPhase::Test) findings.swapped.found(key);  // met again
        return size;
    }
    WalkPhase phase = WalkPhase::Survey;  // set before a walk starts

    // More than one reader: the walks run on the pool (parallel_walk.cpp),
    // and every figure that readers share is added to with locked adds. With
    // one, the walks run on the worker's thread as plain recursion, and every
    // figure has one writer.
    const bool many;
    // options.readers of them (at least one), made with the core.
    std::vector<std::unique_ptr<WalkReader>> readers;
    // Adds to a figure of the record or the findings that readers share.
    void add(std::atomic<std::int64_t>& counter, std::int64_t delta) {
        if (many) ProgressRecord::addShared(counter, delta);
        else ProgressRecord::add(counter, delta);
    }
    // Several readers: set when one of them met an error that ends the run
    // (PathTooLongError, no memory), so that the others stop at their next
    // checkpoint; the error is rethrown on the worker's thread.
    std::atomic<bool> walkStopped{false};
    bool stopped() const { return control.cancelled() || walkStopped.load(std::memory_order_relaxed); }
    // Several readers: the reader whose file started latest, whose size and
    // bytes so far are the record's CurSize and CurRead.
    std::atomic<int> latestReader{0};
    // Several readers: how many wait halted at a checkpoint (or idle, which
    // waits at one too), under haltMutex; AtHalt is true when all do.
    std::mutex haltMutex;
    int readersAtHalt = 0;
    // Several readers: the span in which all had work (reader_figures.h):
    // its start when the last reader began its first file of the test, its
    // end when one first found no directory left to take after that (its
    // last file done). The clock, the halted time and PrSize at each end; ns
    // 0 while not reached.
    struct SpanEnd {
        std::atomic<std::uint64_t> ns{0};
        std::atomic<std::uint64_t> haltedNs{0};
        std::atomic<std::int64_t> bytes{0};
        std::atomic<bool> claimed{false};
    };
    SpanEnd allActiveFrom, allActiveTo;
    std::atomic<int> readersBegun{0};
    // Sets `end` once (a later call leaves it).
    void markSpanEnd(SpanEnd& end);
    // A reader's first file of the test (several readers).
    void readerBegins(WalkReader& r);
    // Runs the walk of the current phase on the pool of readers (the worker's
    // own thread the first of them), from StartDir, and returns when every
    // reader is done; rethrows the error that stopped it. A reader stuck in a
    // call holds this up, never the front end: only the worker's thread waits.
    void walkInParallel();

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
    // Set by the start directory's walk, before any other directory's.
    std::uint64_t startDevice = 0;
    bool startDeviceKnown = false;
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
    //
    // With several readers, AtHalt says that every reader has halted (an idle
    // one halts too), each reader times its own halts, and a stopped walk
    // ends here as a cancel does.
    bool checkpoint(WalkReader& r) {
        if (many) [[unlikely]]
            return sharedCheckpoint(r);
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
    // The several readers' parts are out of line, so that the one reader's
    // checkpoint stays as small as it was, and is inlined as it was.
    bool sharedCheckpoint(WalkReader& r);
    bool haltAtCheckpoint(WalkReader& r);
    // The reader's item to the record (several readers).
    void publishItem(WalkReader& r) {
        record.publishItem(r.itemDir, r.itemFile);
        r.itemFresh = false;
    }
    // The walks' current item: the record's own hand-over with one reader,
    // the reader's copy with several.
    void setItem(WalkReader& r, std::string_view dir, std::string_view file) {
        if (many) [[unlikely]]
            return setSharedItem(r, dir, file);
        record.setCurrentItem(dir, file);
    }
    void publishItemNow(WalkReader& r) {
        if (many) [[unlikely]] {
            if (r.itemFresh) publishItem(r);
            return;
        }
        record.publishCurrentItem();
    }
    void setSharedItem(WalkReader& r, std::string_view dir, std::string_view file);
    // checkpoint() between the walks, on the worker's thread alone.
    bool endCheckpoint();
    void notifyPhase();
    // Moves State from `from` to `to`, waiting out a pause that the front end
    // took just before; false when cancelled.
    bool finishPhase(RunState from, RunState to);

    // The walks with one reader, as plain recursion: `atStart` for the run's
    // start directory only. Both return early, leaving their figures as they
    // are, once the run is cancelled. Survey throws PathTooLongError.
    void Survey(WalkReader& r, const std::string& directory, const AncestorLink* up, bool atStart);
    void Test(WalkReader& r, const std::string& directory, const AncestorLink* up, bool atStart);
    // One file of the read test, as both the recursion and the pool's batches
    // read it: the current item, the timed read, PrFiles, and the repeats of
    // a file that matched an earlier mask (`times`: its reads so far, this
    // one included). False when the walk is to stop.
    bool readListedFile(WalkReader& r, const std::string& D, std::string_view name, std::int64_t listedSize,
                        int times, std::intptr_t directory, std::string& path);
    // The survey's counts of a reader not yet in the totals (SurveyTally);
    // added, with the current item, under Lock.
    void addSurveyed(WalkReader& r, SurveyTally& tally);
    // One counted file of the survey: into the reader's tally and sizes.
    void countSurveyed(WalkReader& r, SurveyTally& tally, const std::string& D, std::uint64_t dirHash,
                       std::string_view name, std::int64_t size) {
        setItem(r, D, name);
        tally.note(size);
        r.surveyed->add(SurveySizes::of(dirHash, name), size);
        findings.swapped.surveyed(SurveySizes::of(dirHash, name), D, name);
    }
    // A listed file's size by a look-up of its own, where the listing gave
    // none; -1 when it is no longer a regular file or the look-up failed
    // (recorded as a failed stat).
    std::int64_t lookUpSize(const WalkReader& r, const std::string& D, std::string_view name,
                            std::intptr_t directory);

    // True when the file counts as processed: every file that opened, and
    // one that could not be opened or looked up (or is no longer a regular
    // file) only when the survey counted it, so that both walks count a
    // failed file alike (the survey leaves out a name it could not look up).
    // An open that raised a fault is recorded as a failed open. listedSize is -1 where the listing gave none; directory and nameAt, when
    // directory is not -1, let the file be opened relative to its directory
    // (platform::openForReading). A failed open, eviction or read is recorded
    // in the failure record.
    bool TimeFileRead(WalkReader& r, const std::string& path, std::int64_t listedSize,
                      std::intptr_t directory = -1, std::size_t nameAt = 0);
    template <bool Many>
    bool timeFile(WalkReader& r, const std::string& path, std::int64_t listedSize, std::intptr_t directory,
                  std::size_t nameAt);

    // True when the open file lies on one of the kernel's own file systems
    // (worker/kernel_files.h): then it is closed unread, named, and taken
    // off the survey's totals. Asked of every file that opened.
    bool skipsKernelFile(const WalkReader& r, const std::string& path, platform::FileHandle file,
                         std::uint64_t device);

    // Whether the walk goes into the subdirectory `name` of `reader`, a
    // link: always, unless it leads out of the start directory and
    // options.followLinksOut is off, when it is counted as a subdirectory
    // not entered, as a loop is. A link out is noted either way
    // (worker/links_out.h). Asks the file system where the link leads.
    bool followsLink(const WalkReader& r, const platform::DirectoryReader& reader, std::string_view name);
    // The start directory's real path, links followed; empty when unknown.
    const std::string& realStart();
    std::once_flag realStartOnce;
    std::string realStartDir;
    // What a reader has read so far (the record's with one reader), for
    // crediting a directory's reads to the links out above it.
    struct ReadSoFar {
        std::int64_t files = 0, bytes = 0;
    };
    ReadSoFar readSoFar(const WalkReader& r) const;
    void creditLinksOut(const WalkReader& r, std::string_view dir, ReadSoFar before);

    // The files each reader is reading, so that one cut off by an interrupt
    // is named and set apart (worker/interrupted_reads.h).
    InterruptedReads interruptedReads;

    // Whether the survey counted the file (its size is in `surveyed`).
    bool countedBySurvey(const WalkReader& r, const std::string& path);
    // An own file that the test leaves out: one that was made while the
    // survey went (a log opened then) may have been counted by it, and is
    // taken off the survey's totals, so that both walks leave it out.
    void uncountOwnFile(const std::string& dir, std::string_view name);
    // Notes a file read whole (readWhole: nothing failed, no cancel) whose
    // bytes are not the size the survey saw (the open's size for a file it
    // did not count). Asked once of every file that opened.
    void noteChanged(const WalkReader& r, const std::string& path, std::int64_t openSize, std::int64_t bytes, bool readWhole);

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
    bool lookAtCache(WalkReader& r, platform::FileHandle file, std::int64_t size);
    static constexpr std::int64_t kCacheAlwaysLook = 4 << 20;
    // A whole look at a hot 96 MiB file takes about 0.15 ms, near 2 % of its
    // read: files of kCacheAlwaysLook or more are looked at in ranges.
    static constexpr std::int64_t kCacheRanges = 8;
    static constexpr std::int64_t kCacheRangeBytes = 256 << 10;
    static constexpr std::uint64_t kCacheSampleEvery = 32;
    static constexpr std::uint64_t kCacheSmallFilesEach = 256;

    // After a cold run's eviction of the open file: where pages stayed
    // (pages not yet written to disk cannot be dropped, as after a tree was
    // just written), writes them back and evicts again, outside the timing,
    // counting the file when that emptied more of it. False with *error set
    // when the write-back or the second eviction failed; a look that fails
    // leaves the file as the first eviction left it.
    bool writeBackWhatStayed(platform::FileHandle file, std::int64_t size, int* error);

    // Keeps the record's longest file time and highest file speed; the
    // shared form for several readers, by compare-and-swap.
    void noteMaxima(std::uint64_t activeNs, std::int64_t bytes);
    void noteMaximaShared(std::uint64_t activeNs, std::int64_t bytes);
    // Several readers call the options' observer one at a time.
    std::mutex observerMutex;

    // Records a failure of the current walk with the system's text for code.
    void recordFailure(const WalkReader& r, FailedOp op, std::string_view path, int code);
    // Hands one finished file to the options' observer, if any; code is the
    // file's first failure (0: none; -1: one without a system code).
    // openNs and closeNs: the file's open and close times (0: none); error,
    // when given, the failure's text in place of the system's for code.
    void tellObserver(const WalkReader& r, const std::string& path, std::int64_t size, std::int64_t bytes, std::uint64_t ns,
                      FailedOp op, int code, std::uint64_t openNs, std::uint64_t closeNs,
                      std::string_view error = {});
    // A reader that did not open: recorded as a failed list; true when open.
    // The first call tells the record how the start directory's open went.
    bool opened(const WalkReader& r, const platform::DirectoryReader& reader);
    bool startOpenTold = false;  // by the start directory's walk
    // The start directory as the survey found it (empty: unknown), for
    // telling at the test's start whether it is still the same directory: a
    // share that went away leaves its bare mount point in its place. False
    // (after recording the failure) when the test's start directory is
    // another one; true in the survey, or when either identity is unknown.
    std::optional<platform::DirIdentity> surveyedStart;  // by the start directory's survey
    bool sameStartDirectory(const platform::DirectoryReader& reader);
    // Records the failure that ended one of the reader's listings, if any.
    void checkListing(const WalkReader& r, platform::DirectoryReader& reader);
    // Appends the names of the reader's subdirectories in listing order, "."
    // and ".." left out, so the reader can be dropped before descending; a
    // name whose type could not be looked up is recorded as a failed stat,
    // and a listing that broke as a failed list. False when the run was
    // cancelled part-way.
    bool collectSubdirectories(WalkReader& r, platform::DirectoryReader& reader, std::vector<std::string>& names);
    // Records an entry that came with an error as a failed stat; true then.
    // Asked of every entry of both walks, so the common answer is inline.
    bool failedEntry(const WalkReader& r, const std::string& dir, const platform::DirEntry& e) {
        return e.error != 0 && recordFailedEntry(r, dir, e);
    }
    bool recordFailedEntry(const WalkReader& r, const std::string& dir, const platform::DirEntry& e);

    // Whether the front end's own files may lie in the reader's directory;
    // then isOwnFile() is asked of each of its files, which costs a look-up.
    bool ownFilesIn(const platform::DirectoryReader& reader) const {
        return options.ownFiles && options.ownFiles->any() && ownFilesInSlow(reader);
    }
    bool ownFilesInSlow(const platform::DirectoryReader& reader) const;
    bool isOwnFile(const platform::DirectoryReader& reader, const std::string& dir, std::string_view name) const;

    // The frame both walks share for one directory, at one reader and in the
    // pool alike: `D` gets its trailing separator, the directory is entered
    // (not when it leads back into the walk; one that cannot be opened is
    // recorded as a failed list; not when it is a mount the walks skip; at
    // the start, not when the test finds another directory than the survey
    // did), listFiles(reader) does the walk's own work on its files, and the
    // subdirectories are collected (when recursive) before the listing is
    // dropped, so depth costs no handles. True when the walk goes on into
    // `subdirs`; false when it ends here (a loop, no recursion, a cancel, or
    // listFiles returned false).
    template <class ListFiles>
    bool walkFrame(WalkReader& r, bool atStart, std::string& D, WalkPlace& place, std::vector<std::string>& subdirs,
                   ListFiles listFiles) {
        platform::ensureTrailingSeparator(D);
        // In the test, the directory alone is the current item until its
        // listing yields a file, handed over before the open: a listing that
        // does not answer is seen to wait on this directory, not on the file
        // read last. (The survey keeps its last file as the current item,
        // and a stall there names that file's directory.)
        if (phase == WalkPhase::Test) {
            setItem(r, D, {});
            publishItemNow(r);
        }
        platform::DirectoryReader reader(D);
        if (!opened(r, reader) || !place.enter(reader) || skipsMount(reader, place.up())) return false;
        if (atStart && !sameStartDirectory(reader)) return false;
        if (!listFiles(reader)) return false;
        return Recursive && collectSubdirectories(r, reader, subdirs);
    }

    // The rules by which both walks take a listed entry as one of their
    // files, in one place: every entry is a checkpoint; an entry that came
    // with an error is recorded as a failed stat; what is no file is passed
    // over, and so are the files of other shards; the front end's own files
    // are left out (ownFile(name) is told of each). True for a file to take.
    template <class OwnFile>
    bool takesEntry(const WalkReader& r, const std::string& D, const platform::DirEntry& e, const ShardFilter& shard,
                    bool ownHere, const platform::DirectoryReader& reader, OwnFile ownFile) {
        if (failedEntry(r, D, e) || !isWalkFile(e) || !shard.takes(e.name)) return false;
        if (ownHere && isOwnFile(reader, D, e.name)) {
            ownFile(e.name);
            return false;
        }
        return true;
    }

    // The survey's files of one open directory, mask by mask in list order:
    // the 250-character rule, then take(entry, size) for each file the rules
    // take, with size -1 where the listing gave none (a shard's listing asks
    // for none, so that no other shard's file is looked up; with
    // `noSizes`, none is asked for at all, so that the caller can share the
    // look-ups out). The tally goes to the totals in steps and at each mask's
    // end, after maskEnd(), and before a cancel returns false.
    template <class Take, class MaskEnd>
    bool eachSurveyFile(WalkReader& r, platform::DirectoryReader& reader, const std::string& D, bool noSizes,
                        SurveyTally& tally, Take take, MaskEnd maskEnd) {
        const bool ownHere = ownFilesIn(reader);
        const ShardFilter shard(options.shard, StartDir, D);
        const auto none = [](std::string_view) {};
        for (const std::string& M : Masks) {
            if (D.size() + M.size() > platform::kMaxPatternLength) throw PathTooLongError(D + M);
            for (const platform::DirEntry& e : reader.list(M, shard.whole() && !noSizes)) {
                if (!checkpoint(r)) {
                    addSurveyed(r, tally);
                    return false;
                }
                if (takesEntry(r, D, e, shard, ownHere, reader, none)) take(e);
                if (tally.due()) addSurveyed(r, tally);
            }
            maskEnd();
            addSurveyed(r, tally);
            checkListing(r, reader);
        }
        return true;
    }

    // The read test's files of one open directory, mask by mask in list
    // order: take(entry, times) for each file the rules take (`times`: how
    // often this directory's file has now been taken, for files that match
    // several masks); an own file that the survey may have counted is taken
    // off its totals. maskEnd() at each mask's end. False when take() or a
    // checkpoint ended the walk.
    template <class Take, class MaskEnd>
    bool eachTestFile(WalkReader& r, platform::DirectoryReader& reader, const std::string& D, Take take,
                      MaskEnd maskEnd) {
        const bool ownHere = ownFilesIn(reader);
        RepeatTally repeats(Masks.size() > 1);
        const ShardFilter shard(options.shard, StartDir, D);
        const auto uncount = [&](std::string_view name) { uncountOwnFile(D, name); };
        for (const std::string& M : Masks) {
            // No sizes from the listing: the open looks the file up anyway
            // (to refuse what is not a regular file) and gives the size.
            for (const platform::DirEntry& e : reader.list(M, false)) {
                if (!checkpoint(r)) return false;
                if (!takesEntry(r, D, e, shard, ownHere, reader, uncount)) continue;
                if (!take(e, repeats.note(e.name))) return false;
            }
            maskEnd();
            checkListing(r, reader);
        }
        return true;
    }
};

}  // namespace morvick
