#pragma once

#include <cstdio>

#include "cli/cli_options.h"

namespace morvick::cli {

// Runs the survey and the test as the window does and prints the results on
// out; messages and the live line go to err. Returns the exit code: 0 when
// both phases ran, 1 when the run stopped on an error or the results could
// not be written, 2 when the start directory cannot be opened, 130 when
// interrupted.
int runCli(const CliOptions& options, std::FILE* out, std::FILE* err, bool liveLine);

}  // namespace morvick::cli
