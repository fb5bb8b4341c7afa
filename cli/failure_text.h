#pragma once
// How the CLI words the failures of a run: one stderr line per failure, in
// the form of cat and find, and the report's closing line.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "worker/failure_record.h"

namespace morvick::cli {

// The failure's path as the user reads it: invalid UTF-8 escaped, and a
// directory without the separator that ends its directory text ("/" stays).
std::string failurePath(const Failure& f);

// "morvick-cli: cannot read 'PATH': Input/output error", no newline; the verb
// is list, stat, open, read or evict by the operation.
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

// Writes the failures added to the record since the last call on err, one
// line each, and a line for any the record could not hand over. `liveShown`
// says a live line is on the terminal: it is cleared first, and false after,
// so the caller draws it again. True when anything was written.
bool printNewFailures(FailureRecord& record, std::vector<Failure>& scratch, std::FILE* err, bool& liveShown);

}  // namespace morvick::cli
