#pragma once
// Driving a worker through a whole run the way the front ends do, with a
// bound on every wait so a hang fails the test instead of stalling it.

#include <chrono>
#include <string>
#include <vector>

#include "worker/run_session.h"

namespace morvick::test {

inline constexpr auto kPatience = std::chrono::seconds(20);

// Waits until the state is `want` (or the worker failed); false on time-out.
bool waitForState(const TWorkThread& w, RunState want, std::chrono::milliseconds limit = kPatience);

// Info: starts a survey in the session; returns the session's new worker.
TWorkThread& started(RunSession& run, std::string dir, const std::vector<std::string>& masks, bool recursive,
                     WorkOptions options = {});
// Waits for the survey that started() began to reach ReadyToTest.
bool runSurvey(const TWorkThread& w);
// Start, and wait for Completed.
bool runTest(RunSession& run);

struct Totals {
    std::int64_t totalFiles = 0, totalDirs = 0, totalSize = 0;
    std::int64_t prFiles = 0, prDirs = 0, prSize = 0;
    bool operator==(const Totals&) const = default;
};
Totals totalsOf(const TWorkThread& w);

// A whole run on a fresh worker; the test fails (gtest) on a time-out.
Totals runWhole(const std::string& dir, const std::vector<std::string>& masks, bool recursive);

}  // namespace morvick::test
