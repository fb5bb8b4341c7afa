#pragma once
// The lines that end a text report, so that on a terminal of 24 rows the
// answer is still on screen when the slowest files have scrolled the rest
// away: the speed, files a second, the file time's p50 and p99, the
// failures, how the run ended when it did not complete, and the one warning
// that matters most (the cache's share, then stalls, then changed files).

#include <string>

#include "display/number_forms.h"

namespace morvick {

struct RunResult;

// Two to four lines, each within 79 columns (a long path in a warning
// aside), ending in a newline.
std::string summaryText(const RunResult& r, const NumberForms& forms = {});

}  // namespace morvick
