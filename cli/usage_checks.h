#pragma once
// Option values that parse but ask for nothing that can be done: a mask with
// no pattern in it, a log file with an empty name. Each would otherwise run
// and exit 0 having measured or written nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/cli_options.h"

namespace morvick::cli {

// The first such value as a message for stderr (without the program's name),
// or empty when there is none. filesGiven and timelineGiven: whether those
// options were on the command line at all (an empty value then is an error,
// not "no log").
std::string usageProblem(const CliOptions& options, bool filesGiven, bool timelineGiven);

// The number of readers that --threads' text asks for, into `readers`; an
// error message (without the program's name) that says the range when the
// text is no whole number from 1 to kMaxReaders, `readers` then untouched.
// Empty on success.
std::string readersFromText(std::string_view text, int& readers);

// A time limit's text, as timeout(1) and fio take one: a number with an
// optional fraction and a unit of ms, s, m or h ("90s", "5m", "1.5h",
// "500ms"); a bare number is seconds. Into `ms`, at least 1 ms and at most
// 30 days; an error message (without the program's name) otherwise, `ms`
// then untouched. Empty on success.
std::string durationFromText(std::string_view text, std::int64_t& ms);

}  // namespace morvick::cli
