/*
 * Writes CSV rows to a file while keeping recent rows in memory between writes. open creates the
 * file and writes the header through add and flush. add appends each formatted row to pending_.
 * pending_ is written at once when it reaches kFlushBytes, or by flushIfDue once kFlushEvery has
 * passed since lastWrite_. close writes what is left and closes the file. error_ keeps only the
 * first failure, and after it all writes stop.
 */
#include "cli/csv_output.h"

#include "platform/data_file.h"
#include "text/csv.h"
#include "text/utf8.h"

namespace morvick::cli {

CsvOutput::~CsvOutput() { close(); }

std::string CsvOutput::open(const std::string& path, const std::vector<std::string>& header) {
    path_ = path;
    int error = 0;
    file_ = platform::createForWriting(path, &error);
    if (file_ == platform::kNoFile && platform::isNoReaderError(error))
        return "cannot write '" + printableText(path) + "': a FIFO that nothing reads from";
    if (file_ == platform::kNoFile)
        return "cannot create '" + printableText(path) + "': " + platform::errorText(error);
    add(header);
    // Starts the kFlushEvery timer at open, and returns error_ so that a failed header write shows
    // up as a failed open.
    flush(Clock::now());
    return error_;
}

void CsvOutput::add(const std::vector<std::string>& fields, Clock::time_point now) {
    if (file_ == platform::kNoFile || !error_.empty()) return;
    pending_ += csvRow(fields);
    // Once 65536 bytes are waiting they are written, whatever the time.
    if (pending_.size() >= kFlushBytes) flush(now);
    else flushIfDue(now);
}

void CsvOutput::flushIfDue(Clock::time_point now) {
    if (!pending_.empty() && now - lastWrite_ >= kFlushEvery) flush(now);
}

void CsvOutput::flush(Clock::time_point now) {
    // Set even when nothing is written, so an empty flush restarts the timer.
    lastWrite_ = now;
    if (pending_.empty() || file_ == platform::kNoFile || !error_.empty()) return;
    int error = 0;
    if (!platform::writeAll(file_, pending_, &error))
        error_ = "cannot write '" + printableText(path_) + "': " + platform::errorText(error);
    // Cleared on failure too, since rows after a failed write are dropped.
    pending_.clear();
}

void CsvOutput::close() {
    if (file_ == platform::kNoFile) return;
    flush(Clock::now());
    int error = 0;
    // A close failure is reported only when no write failed before it.
    if (!platform::closeWritten(file_, &error) && error_.empty())
        error_ = "cannot write '" + printableText(path_) + "': " + platform::errorText(error);
    file_ = platform::kNoFile;
}

}  // namespace morvick::cli
