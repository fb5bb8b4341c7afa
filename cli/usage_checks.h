#pragma once
// Option values that parse but ask for nothing that can be done: a mask with
// no pattern in it, a log file with an empty name. Each would otherwise run
// and exit 0 having measured or written nothing.

#include <string>

#include "cli/cli_options.h"

namespace morvick::cli {

// The first such value as a message for stderr (without the program's name),
// or empty when there is none. filesGiven and timelineGiven: whether those
// options were on the command line at all (an empty value then is an error,
// not "no log").
std::string usageProblem(const CliOptions& options, bool filesGiven, bool timelineGiven);

}  // namespace morvick::cli
