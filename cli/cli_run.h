#pragma once

#include <cstdio>

#include "cli/cli_options.h"

namespace morvick::cli {

// Runs the survey and the test as the window does and prints the results on
// out; messages, each failure of the walks as it happens, and the live line
// go to err. A run stopped on an error still prints its report of what was
// measured up to there (the JSON object with an "error" key). Returns the exit code: 0 for a clean run (both phases ran and
// nothing failed), 1 when anything failed, the run stopped on an error or the
// results, a log or the history line could not be written, 2 when the start
// directory cannot be opened or a log file cannot be made, 130 when
// interrupted. The logs (--files, --timeline) are written as the run goes and
// closed before the report is printed; the history line is appended after
// it, waiting at most kHistoryAnswerMs.
int runCli(const CliOptions& options, std::FILE* out, std::FILE* err, bool liveLine);

}  // namespace morvick::cli
