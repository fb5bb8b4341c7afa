#pragma once
// A CSV file written as a run goes: rows are buffered and written out at
// least every half second (and whenever 64 KiB are waiting), so a run that is
// stopped, or killed, leaves what it had measured up to then. Not thread-safe
// on its own: the per-file log guards it with its own lock.

#include <chrono>
#include <string>
#include <vector>

#include "platform/file_access.h"

namespace morvick::cli {

class CsvOutput {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kFlushEvery = std::chrono::milliseconds(500);
    static constexpr std::size_t kFlushBytes = 64 * 1024;

    CsvOutput() = default;
    ~CsvOutput();
    CsvOutput(const CsvOutput&) = delete;
    CsvOutput& operator=(const CsvOutput&) = delete;

    // Makes the file (emptying one that is there) and writes the header row
    // at once. Empty on success; else the message naming the path and cause.
    std::string open(const std::string& path, const std::vector<std::string>& header);

    // Adds a row (csvRow), writing what is waiting when it is due. Dropped
    // once the file is closed or a write has failed.
    void add(const std::vector<std::string>& fields, Clock::time_point now = Clock::now());
    // Writes what is waiting when the last write is kFlushEvery old.
    void flushIfDue(Clock::time_point now = Clock::now());
    // Writes what is waiting and closes the file; later rows are dropped.
    // Safe to call more than once.
    void close();

    // The first write or close that failed, as a message naming the path and
    // the cause; empty while every write went through. Rows after a failed
    // write are not written.
    const std::string& error() const { return error_; }
    bool isOpen() const { return file_ != platform::kNoFile; }

private:
    void flush(Clock::time_point now);

    std::string path_;
    platform::FileHandle file_ = platform::kNoFile;
    std::string pending_;
    Clock::time_point lastWrite_{};
    std::string error_;
};

}  // namespace morvick::cli
