#pragma once
// How a run's failures are worded for people: one line per failure, in the
// form of cat and find, and the report's closing line. The CLI prints them
// on stderr; the window lists them.

#include <cstdint>
#include <string>
#include <vector>

#include "worker/failure_record.h"

namespace morvick {

// The failure's path as the user reads it: invalid UTF-8 escaped, and a
// directory without the separator that ends its directory text ("/" stays).
std::string failurePath(const Failure& f);

// "cannot read 'PATH': Input/output error", no newline and no program name,
// control characters in the path and the error escaped (printableText);
// the verb is list, stat, open, read or evict by the operation.
std::string failureLine(const Failure& f);

// What failed in each walk, counted from the record.
struct FailureCounts {
    std::int64_t total = 0;
    std::int64_t surveyDirs = 0, surveyFiles = 0;
    std::int64_t testDirs = 0, testFiles = 0;
};
FailureCounts failureCounts(const FailureRecord& record);

// "1 directory in the survey, 1 directory and 3 files in the read test";
// empty when nothing failed. Each walk lists what failed in it, so a
// directory that fails in both is named in both.
std::string failureSummary(const FailureCounts& counts);

}  // namespace morvick
