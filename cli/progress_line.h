#pragma once

#include <string>

#include "cli/run_report.h"
#include "worker/run_state.h"

namespace morvick::cli {

// One line for a terminal: phase, files and bytes against the survey's
// totals, speed, elapsed and estimated total time, and a bar. No newline.
std::string progressLine(RunState phase, const RunResult& live, int width = 100);

}  // namespace morvick::cli
