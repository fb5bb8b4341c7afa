#pragma once
// The worker's figures, written by the worker and read by a front end on its
// refresh tick. Every counter is a lock-free atomic, so no 64-bit value is
// ever seen torn. The last-file timing is lock-free too (a sequence count
// around its values, so a reader never sees two files mixed). The two
// names sit behind a small mutex that is held only while a few bytes are
// copied, never across a file read, so a reader never waits for the disk;
// the worker copies them there only when a reader has looked since its last
// copy, and at the end of each listing, so that a fast walk does not copy
// names per file that no reader would see.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "worker/failure_record.h"
#include "worker/run_state.h"

namespace morvick {

// The last finished file, recorded together so a speed never mixes two
// files: its start (just after the open) and end (just after the close) on
// the monotonic microsecond clock, the microseconds of that span the worker
// was not halted, the size the listing (or else the open) gave and the bytes
// actually read.
struct LastFileTiming {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::int64_t size = 0;
    std::uint64_t activeUs = 0;
    std::int64_t bytes = 0;
};

class ProgressRecord {
public:
    std::atomic<RunState> State{RunState::Idle};
    std::atomic<bool> SurveyDone{false};
    // The phase a pause was taken in (Calculating or Testing), written
    // before State becomes Paused, so whoever sees Paused can read it; it
    // means nothing in any other state.
    std::atomic<RunState> PausedPhase{RunState::Idle};
    // How the survey's first open, of the start directory, went: kStartPending
    // until it returned, then 0 when the directory opened, else the system's
    // error code. A front end that must not start on a directory it cannot
    // list waits for this, not for the whole survey.
    static constexpr int kStartPending = -1;
    std::atomic<int> StartOpen{kStartPending};
    std::atomic<std::int64_t> CurSize{0};
    std::atomic<std::int64_t> CurRead{0};
    std::atomic<std::int64_t> TotalFiles{0};
    std::atomic<std::int64_t> TotalDirs{0};
    std::atomic<std::int64_t> TotalSize{0};
    std::atomic<std::int64_t> PrFiles{0};
    std::atomic<std::int64_t> PrDirs{0};
    std::atomic<std::int64_t> PrSize{0};

    // The longest file time and the highest file speed over every file read
    // so far, each file's halts taken off: nanoseconds, and bytes read per
    // millisecond of whole microseconds. MaxSpeed is -1 while no file has
    // taken a microsecond or more.
    std::atomic<std::uint64_t> MaxFileNs{0};
    std::atomic<std::int64_t> MaxSpeed{-1};

    // Bumped at every directory entry and every read the worker got back (at
    // each of the walks' checkpoints): while it stays, the disk or share has
    // not answered. AtHalt is true while the worker waits halted at a
    // checkpoint, so that a pause it has not reached yet (a call that has
    // not returned) can be told from one that took.
    std::atomic<std::uint64_t> Answers{0};
    std::atomic<bool> AtHalt{false};

    // Every failed operation of both walks (see failure_record.h).
    FailureRecord Failures;

    // Name (without directory) of the file last listed or handled, and its
    // directory text: exact at the end of each listing and whenever the
    // worker halts; while a walk runs, the item the worker was on at the
    // latest just after the reader's previous look.
    std::string CurFile() const;
    std::string CurDir() const;
    void currentItem(std::string& dir, std::string& file) const;

    // Worker side. setCurrentItem keeps the item in the worker's own copy and
    // hands it to readers at once only when one has looked since the last
    // hand-over; serveCurrentItem (between reads of a long file) hands it over
    // then too; publishCurrentItem hands it over whatever the readers did.
    void setCurrentItem(std::string_view dir, std::string_view file) {
        if (ownDir_ != dir) ownDir_.assign(dir);
        ownFile_.assign(file);  // reuses the capacity: no allocation
        ownFresh_ = true;
        if (wanted_.load(std::memory_order_relaxed)) publishCurrentItem();
    }
    void serveCurrentItem() {
        if (ownFresh_ && wanted_.load(std::memory_order_relaxed)) publishCurrentItem();
    }
    void publishCurrentItem();
    // With several readers, each keeps its own copy and hands it over here
    // (whatever the readers did): the item shown is the one handed over
    // last. Not mixed with the calls above in one run.
    void publishItem(std::string_view dir, std::string_view file);
    bool itemWanted() const { return wanted_.load(std::memory_order_relaxed); }

    // Microseconds; zero while no finished read waits for the reader.
    std::uint64_t LastStart() const;
    std::uint64_t LastEnd() const;
    void setLastFile(const LastFileTiming& timing);
    // setLastFile() for several writers at once: they take turns (a lock
    // that readers never take), and a file that ended before the one
    // recorded leaves it there, so the last file is the one that ended last.
    void setLastFileShared(const LastFileTiming& timing);
    // The last finished file, cleared in the same step; empty when none
    // finished since the previous take. One reader takes (the front end's
    // tick); LastStart and LastEnd are that reader's too.
    std::optional<LastFileTiming> takeLastFile();

    // Set once, when the run stopped on an error; the text is for the user,
    // the path (raw bytes, empty when none) names what it was about.
    void setError(std::string text, std::string path = {});
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    std::string error() const;
    std::string errorPath() const;

    // Counters that only the worker writes: a plain load and store, no
    // read-modify-write, is all they need.
    static void add(std::atomic<std::int64_t>& counter, std::int64_t delta) {
        counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
    static void bump(std::atomic<std::uint64_t>& counter) {
        counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // The same for counters that several readers of one run write.
    static void addShared(std::atomic<std::int64_t>& counter, std::int64_t delta) {
        counter.fetch_add(delta, std::memory_order_relaxed);
    }
    static void bumpShared(std::atomic<std::uint64_t>& counter) {
        counter.fetch_add(1, std::memory_order_release);
    }

private:
    mutable std::mutex mutex_;
    std::string curFile_;
    std::string curDir_;
    // Set by a reader's look, cleared by the hand-over.
    mutable std::atomic<bool> wanted_{true};
    // The worker's own copy of the current item; never read by a reader.
    std::string ownFile_;
    std::string ownDir_;
    bool ownFresh_ = false;  // not handed over yet

    // The last file: written by the worker between two steps of lastSeq_
    // (odd while writing); a reader takes the values when lastSeq_ is even
    // and unchanged around its reads, and keeps in takenSeq_ the count it
    // took, so that a file is taken once.
    std::atomic<std::uint64_t> lastSeq_{0};
    std::atomic<std::uint64_t> lastStart_{0};
    std::atomic<std::uint64_t> lastEnd_{0};
    std::atomic<std::int64_t> lastSize_{0};
    std::atomic<std::uint64_t> lastActiveUs_{0};
    std::atomic<std::int64_t> lastBytes_{0};
    mutable std::atomic<std::uint64_t> takenSeq_{0};
    std::mutex lastWriters_;  // setLastFileShared()'s turns; never a reader's
    // The last file whole, and the count it was written under.
    std::pair<LastFileTiming, std::uint64_t> readLast() const;
    std::atomic<bool> failed_{false};
    std::string error_;
    std::string errorPath_;
};

}  // namespace morvick
