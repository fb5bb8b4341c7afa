#pragma once

#include <cstdio>

#include "cli/cli_options.h"

namespace morvick::cli {

// Runs the survey and the test as the window does and prints the results on
// out; messages, each failure of the walks as it happens, and the live line
// go to err. A run stopped on an error still prints its JSON object, with an
// "error" key. Returns the exit code: 0 for a clean run (both phases ran and
// nothing failed), 1 when anything failed, the run stopped on an error or the
// results could not be written, 2 when the start directory cannot be opened,
// 130 when interrupted.
int runCli(const CliOptions& options, std::FILE* out, std::FILE* err, bool liveLine);

}  // namespace morvick::cli
