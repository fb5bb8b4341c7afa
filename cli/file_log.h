#pragma once
// --files: one CSV row per file of the read test, written as the test goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/csv_output.h"
#include "worker/file_observer.h"

namespace morvick::cli {

// Rows: path, size, bytes_read, ns, bytes_per_second, error ("op: cause",
// empty when the file read cleanly), reader (which reader read it, from 0);
// bytes_per_second is empty for a file with no time. The reader is the last
// column, so that a reader of the older columns keeps working.
//
// The worker's readers hand each file over into a bounded queue and go on;
// the CLI's thread turns the queued files into rows and writes them. The
// worker never takes a lock that the writer holds, so a write that waits (a
// full disk's retries, a FIFO whose reader stopped) does not hold up the
// reading, until the queue is full: then the worker waits for room (outside
// its timing, as every call of an observer is) and each such wait is counted.
// Once closed, files are dropped (a worker still stuck in a read after the
// report may finish it later), and a worker waiting for room goes on.
class FileLog : public FileObserver {
public:
    static constexpr std::size_t kQueueFiles = 4096;
    explicit FileLog(std::size_t queueFiles = kQueueFiles);

    // The header is written here. Empty on success; else the message.
    std::string open(const std::string& path);
    // Worker side; from several readers at once, one at a time filling the
    // queue (a reader waiting for room holds up the others, which would wait
    // for it too).
    void fileDone(const FileOutcome& file) noexcept override;
    // A full queue makes the worker wait for the writer.
    bool mayWait() const noexcept override { return true; }
    // From the CLI's loop: takes the queued files and writes the rows out
    // when due. May wait on the write; the worker goes on meanwhile.
    void flushIfDue();
    // Writes the rest and closes; returns the first write failure's message,
    // empty when none.
    std::string close();
    // The first write failure's message so far; empty when none.
    std::string error();
    // How often the worker found the queue full and waited for room.
    std::int64_t waits() const { return waits_.load(std::memory_order_relaxed); }

private:
    // One file as handed over; the strings keep their room from file to file.
    struct Queued {
        std::string path, error;
        std::int64_t size = 0, bytes = 0;
        std::uint64_t ns = 0;
        bool failed = false;
        FailedOp op = FailedOp::Open;
        int reader = 0;
    };
    // The writer's side: moves the queued files into the output's rows.
    void takeQueued();
    std::string errorLocked() const;

    // The queue: a ring that only the worker fills (tail_, one reader at a
    // time under fillMutex_) and only the writer empties (head_), each slot
    // owned by one side at a time.
    std::vector<Queued> ring_;
    std::atomic<std::uint64_t> head_{0}, tail_{0};
    std::atomic<bool> closed_{false};
    std::atomic<bool> lost_{false};
    std::atomic<std::int64_t> waits_{0};
    std::atomic<bool> waiting_{false};  // the worker waits for room
    // The readers' among themselves; the writer never takes it.
    std::mutex fillMutex_;
    // Only for the worker's wait for room; no write happens under it.
    std::mutex roomMutex_;
    std::condition_variable roomCv_;

    // The writer's: the output and its path. Never taken by the worker.
    std::mutex writeMutex_;
    std::string path_;
    CsvOutput out_;
};

// The row's fields for one file (no lock, no file).
std::vector<std::string> fileRow(const FileOutcome& file);

}  // namespace morvick::cli
