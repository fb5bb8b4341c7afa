#pragma once
// --files: one CSV row per file of the read test, written as the test goes.

#include <memory>
#include <mutex>
#include <string>

#include "cli/csv_output.h"
#include "worker/file_observer.h"

namespace morvick::cli {

// Rows: path, size, bytes_read, ns, bytes_per_second, error ("op: cause",
// empty when the file read cleanly); bytes_per_second is empty for a file
// with no time. The worker's thread adds rows while the CLI's thread flushes
// and closes, so both go through one lock; once closed, rows are dropped (a
// worker still stuck in a read after the report may finish it later).
class FileLog : public FileObserver {
public:
    // The header is written here. Empty on success; else the message.
    std::string open(const std::string& path);
    void fileDone(const FileOutcome& file) noexcept override;
    // From the CLI's loop: writes the rows of a worker that has gone quiet.
    void flushIfDue();
    // Writes the rest and closes; returns the first write failure's message,
    // empty when none.
    std::string close();
    // The first write failure's message so far; empty when none.
    std::string error();

private:
    std::string errorLocked() const;

    std::mutex mutex_;
    std::string path_;
    bool closed_ = false;
    bool lost_ = false;
    CsvOutput out_;
};

// The row's fields for one file (no lock, no file): what fileDone() adds.
std::vector<std::string> fileRow(const FileOutcome& file);

}  // namespace morvick::cli
