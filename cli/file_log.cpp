#include "cli/file_log.h"

#include <cmath>

#include "text/utf8.h"

namespace morvick::cli {

std::vector<std::string> fileRow(const FileOutcome& f) {
    std::string speed;
    if (f.ns > 0)
        speed = std::to_string(std::llround(static_cast<double>(f.bytes) * 1e9 / static_cast<double>(f.ns)));
    std::string error;
    if (f.failed) error = std::string(failedOpName(f.op)) + ": " + escapeInvalidUtf8(std::string(f.error));
    return {escapeInvalidUtf8(std::string(f.path)), std::to_string(f.size), std::to_string(f.bytes),
            std::to_string(f.ns), speed, error, std::to_string(f.reader)};
}

FileLog::FileLog(std::size_t queueFiles) : ring_(queueFiles > 0 ? queueFiles : 1) {}

std::string FileLog::open(const std::string& path) {
    std::lock_guard lock(writeMutex_);
    path_ = path;
    return out_.open(path, {"path", "size", "bytes_read", "ns", "bytes_per_second", "error", "reader"});
}

void FileLog::fileDone(const FileOutcome& file) noexcept {
    if (closed_.load(std::memory_order_acquire)) return;
    // Several readers hand files over at once; the ring has one filler at a
    // time, or two would take the same slot and one row would be lost.
    std::lock_guard one(fillMutex_);
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    // seq_cst on head_ and waiting_: either the writer sees that the worker
    // waits and wakes it, or the worker sees the room the writer made.
    const auto full = [&] { return tail - head_.load(std::memory_order_seq_cst) >= ring_.size(); };
    if (full()) {
        waits_.fetch_add(1, std::memory_order_relaxed);
        std::unique_lock lk(roomMutex_);
        waiting_.store(true, std::memory_order_seq_cst);
        roomCv_.wait(lk, [&] { return !full() || closed_.load(std::memory_order_acquire); });
        waiting_.store(false, std::memory_order_relaxed);
        if (closed_.load(std::memory_order_acquire)) return;
    }
    try {
        Queued& q = ring_[tail % ring_.size()];
        q.path.assign(file.path);
        q.error.assign(file.error);
        q.size = file.size;
        q.bytes = file.bytes;
        q.ns = file.ns;
        q.failed = file.failed;
        q.op = file.op;
        q.reader = file.reader;
    } catch (...) {
        // No memory for a name: the log says so rather than go short in
        // silence.
        lost_.store(true, std::memory_order_relaxed);
        return;
    }
    tail_.store(tail + 1, std::memory_order_release);
}

void FileLog::takeQueued() {
    const std::uint64_t tail = tail_.load(std::memory_order_acquire);
    std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head == tail) return;
    for (; head != tail; ++head) {
        const Queued& q = ring_[head % ring_.size()];
        FileOutcome f{q.path, q.size, q.bytes, q.ns, q.failed, q.op, q.error};
        f.reader = q.reader;
        try {
            out_.add(fileRow(f));
        } catch (...) {
            lost_.store(true, std::memory_order_relaxed);
        }
        // Room as each row goes, so a write that waits holds no slot and
        // keeps no waiting worker from the room made before it.
        head_.store(head + 1, std::memory_order_seq_cst);
        if (waiting_.load(std::memory_order_seq_cst)) {
            { std::lock_guard g(roomMutex_); }
            roomCv_.notify_all();
        }
    }
}

void FileLog::flushIfDue() {
    std::lock_guard lock(writeMutex_);
    if (closed_.load(std::memory_order_relaxed)) return;
    takeQueued();
    out_.flushIfDue();
}

std::string FileLog::close() {
    std::lock_guard lock(writeMutex_);
    if (!closed_.load(std::memory_order_relaxed)) takeQueued();
    {
        std::lock_guard g(roomMutex_);
        closed_.store(true, std::memory_order_release);
    }
    roomCv_.notify_all();
    out_.close();
    return errorLocked();
}

std::string FileLog::error() {
    std::lock_guard lock(writeMutex_);
    return errorLocked();
}

std::string FileLog::errorLocked() const {
    if (!out_.error().empty() || !lost_.load(std::memory_order_relaxed)) return out_.error();
    return "cannot write '" + printableText(path_) + "': out of memory, rows left out";
}

}  // namespace morvick::cli
