#pragma once
// The record of every operation of the two walks that the system refused or
// that broke partway: a directory that could not be opened or listed, a file
// that could not be stat'ed, opened, read, evicted from the cache or closed. What is
// simply not a file (a FIFO, a socket, a device, a dangling link) and a loop
// that was not entered never come here.
//
// The run's readers write (one at a time, under a lock that only writers
// take, and only when something failed); any thread reads at any time without
// waiting for the disk:
// - the counts are lock-free atomics, like the progress record's counters;
// - the first kKept failures are kept in a fixed table whose filled length is
//   published with release/acquire, so an entry below keptCount() is complete
//   and never changes again;
// - every failure also goes to a feed that a front end drains on its tick to
//   show failures as they happen. Its small mutex is held only to move an
//   entry in or to swap the feed out, never across a system call. The feed
//   holds at most kFeedLimit entries; beyond that, failures are only counted
//   (takeNew() says how many the reader missed), unless the feed is made
//   lossless: then a writer waits for room, as for a log's queue.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvick {

enum class FailedOp : std::uint8_t { List, Stat, Open, Read, Evict, Close };
inline constexpr std::size_t kFailedOpCount = 6;

// "list", "stat", "open", "read", "evict", "close": the names the reports use.
std::string_view failedOpName(FailedOp op);

// The walk during which a failure happened.
enum class WalkPhase : std::uint8_t { Survey, Test };

struct Failure {
    std::string path;   // the directory text (ending in the separator) or the file's path
    FailedOp op = FailedOp::List;
    WalkPhase phase = WalkPhase::Survey;
    int code = 0;       // the system's error code (errno, or a Windows error code)
    std::string error;  // the system's text for code
};

class FailureRecord {
public:
    static constexpr std::size_t kKept = 1000;
    static constexpr std::size_t kFeedLimit = 4096;

    FailureRecord();
    FailureRecord(const FailureRecord&) = delete;
    FailureRecord& operator=(const FailureRecord&) = delete;

    // Worker side. Failures of the same file that follow each other on one
    // reader (a failed eviction, then a failed read) count as one failed
    // file, whatever other readers recorded in between. `reader` is the
    // reader's number, from 0, below kMaxReaders.
    void add(WalkPhase phase, FailedOp op, std::string_view path, int code, std::string error, int reader = 0);

    // Reader side, any thread.
    std::int64_t total() const { return total_.load(std::memory_order_acquire); }
    std::int64_t count(FailedOp op) const {
        return byOp_[static_cast<std::size_t>(op)].load(std::memory_order_relaxed);
    }
    // Directories (a failed list) and files (any other operation) that
    // failed in the phase; an item that fails in both walks counts in each.
    std::int64_t failedDirectories(WalkPhase phase) const {
        return dirs_[static_cast<std::size_t>(phase)].load(std::memory_order_relaxed);
    }
    std::int64_t failedFiles(WalkPhase phase) const {
        return files_[static_cast<std::size_t>(phase)].load(std::memory_order_relaxed);
    }

    // How many of the first kKept failures are in the table; kept(i) for
    // i below that is complete and stays as it is.
    std::size_t keptCount() const { return kept_.load(std::memory_order_acquire); }
    const Failure& kept(std::size_t i) const { return table_[i]; }
    std::vector<Failure> keptCopy() const;

    // Moves the failures added since the last take into out (replacing what
    // out held; its storage is reused for the next ones). Returns how many
    // failures were added but could not be kept for this take because the
    // feed was full.
    std::int64_t takeNew(std::vector<Failure>& out);

    // For a front end that writes every failure (stderr that is a log, not
    // a terminal): while on, a writer that finds the feed full waits until
    // takeNew() makes room, so that none is missed. Off again (the front end
    // stops taking: its report is out) lets every waiting writer go on.
    void setLosslessFeed(bool on);

private:
    std::atomic<std::int64_t> total_{0};
    std::array<std::atomic<std::int64_t>, kFailedOpCount> byOp_{};
    std::array<std::atomic<std::int64_t>, 2> dirs_{};
    std::array<std::atomic<std::int64_t>, 2> files_{};

    std::unique_ptr<Failure[]> table_;  // null until the first failure
    std::atomic<std::size_t> kept_{0};

    // Writers only, under writeMutex_: for each reader, the file whose
    // failure it counted last, and its phase.
    std::mutex writeMutex_;
    struct LastFile {
        std::string path;
        WalkPhase phase = WalkPhase::Survey;
    };
    std::vector<LastFile> lastFiles_;

    std::mutex feedMutex_;
    std::condition_variable feedRoom_;
    std::vector<Failure> feed_;
    std::int64_t missed_ = 0;
    bool lossless_ = false;
};

}  // namespace morvick
