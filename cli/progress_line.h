#pragma once

#include <string>

#include "display/run_report.h"
#include "worker/run_state.h"

namespace morvick::cli {

// One line for a terminal: the phase, with the readers while they read when
// there are several ("Testing disk speed (8 readers)"), and ", no answer for
// 12 s" while the run has stopped moving; files and bytes against the
// survey's totals, speed, elapsed time and the estimated total, and a bar
// filling the rest. No newline. Never longer than width (at least 1): the
// text is ASCII, one byte a column.
// Where it does not fit, what tells least goes first: the bar, the estimate,
// the phase's long name (for its first word), the elapsed time, the speed,
// the bytes, the readers; then the figures are cut at the end. The phase and
// the stall stay.
std::string progressLine(RunState phase, const RunResult& live, int width);

// Whether an estimate of the whole test's time says anything yet: after 3 %
// of the bytes (and a second), or after 10 s, so that the first files' burst
// or stall does not make one of thousands of hours.
bool estimateMeansSomething(const RunResult& live);

}  // namespace morvick::cli
