#pragma once
// One whole run (survey, then test) of a tree with the given faults installed,
// for the fault tests that look at a run's result: its figures, findings and
// method as the reports give them.

#include <string>

#include "display/run_report.h"
#include "tests/fault/scripted_faults.h"
#include "worker/work_thread.h"

namespace morvick::test {

// Surveys and tests every file ("*.*", recursive) under root; each phase's
// failing to end is a test failure. The result is collected as the front ends
// collect it at a run's end.
RunResult runOf(const std::string& root, ScriptedFaults& faults, WorkOptions options = {});

}  // namespace morvick::test
