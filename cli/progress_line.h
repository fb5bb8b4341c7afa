#pragma once

#include <string>

#include "display/run_report.h"
#include "worker/run_state.h"

namespace morvick::cli {

// One line for a terminal: phase, with the readers while they read when
// there are several ("Testing disk speed (8 readers)"), or "No answer for
// 12 s" while the run has stopped moving; files and bytes against the survey's
// totals, speed, elapsed and estimated total time, and a bar filling the
// rest. No newline. Never longer than width (at least 1): the text is ASCII,
// one byte a column. Where it does not fit, the bar goes first, then the
// phase's name, then the figures are cut at the end.
std::string progressLine(RunState phase, const RunResult& live, int width);

}  // namespace morvick::cli
