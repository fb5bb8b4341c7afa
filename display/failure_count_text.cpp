#include "display/failure_count_text.h"

#include <algorithm>

namespace morvick {
namespace {

std::string counted(std::int64_t n, const char* one, const char* many, const char* what) {
    return std::to_string(n) + " " + (n == 1 ? one : many) + " " + what;
}

}  // namespace

std::string failureCountText(std::int64_t directories, std::int64_t files) {
    std::string out;
    if (directories > 0) out = counted(directories, "directory", "directories", "unlistable");
    if (files > 0) {
        if (!out.empty()) out += ", ";
        out += counted(files, "file", "files", "unreadable");
    }
    return out;
}

std::string failureCountText(const FailureCounts& c, bool testStarted) {
    if (!testStarted) return failureCountText(c.surveyDirs, c.surveyFiles);
    return failureCountText(std::max(c.surveyDirs, c.testDirs), std::max(c.surveyFiles, c.testFiles));
}

std::string failureCountText(const FailureRecord& record, bool testStarted) {
    return failureCountText(failureCounts(record), testStarted);
}

}  // namespace morvick
