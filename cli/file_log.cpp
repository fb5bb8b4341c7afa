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
            std::to_string(f.ns), speed, error};
}

std::string FileLog::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    path_ = path;
    return out_.open(path, {"path", "size", "bytes_read", "ns", "bytes_per_second", "error"});
}

void FileLog::fileDone(const FileOutcome& file) noexcept {
    try {
        std::vector<std::string> row = fileRow(file);
        std::lock_guard lock(mutex_);
        if (!closed_) out_.add(row);
    } catch (...) {
        // No memory for a row: the log says so rather than go short in silence.
        std::lock_guard lock(mutex_);
        lost_ = true;
    }
}

void FileLog::flushIfDue() {
    std::lock_guard lock(mutex_);
    if (!closed_) out_.flushIfDue();
}

std::string FileLog::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    out_.close();
    return errorLocked();
}

std::string FileLog::error() {
    std::lock_guard lock(mutex_);
    return errorLocked();
}

std::string FileLog::errorLocked() const {
    if (!out_.error().empty() || !lost_) return out_.error();
    return "cannot write '" + printableText(path_) + "': out of memory, rows left out";
}

}  // namespace morvick::cli
