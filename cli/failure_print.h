#pragma once
// The failures of a run on stderr as they happen, between redraws of the
// live line.

#include <cstdio>
#include <vector>

#include "worker/failure_record.h"

namespace morvick::cli {

// Writes the failures added to the record since the last call on err, one
// line each, and a line for any the record could not hand over (none when
// its feed is lossless, as runCli makes it for a stderr that is no
// terminal). `liveShown`
// says a live line is on the terminal: it is cleared first, and false after,
// so the caller draws it again. True when anything was written.
bool printNewFailures(FailureRecord& record, std::vector<Failure>& scratch, std::FILE* err, bool& liveShown);

}  // namespace morvick::cli
