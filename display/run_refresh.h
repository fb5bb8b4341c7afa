#pragma once
// One refresh of a run's figures: what a front end's tick makes of the
// worker's progress record in each state, as data. The window's tick, the
// command line's loop and the bench driver all call this and only draw what
// it says; none has per-state figure work of its own.

#include <cstdint>
#include <string>

#include "display/run_figures.h"
#include "worker/run_session.h"

namespace morvick {

// What changed in one refresh, for the front end to draw.
struct RefreshResult {
    // The run stopped on an error: show `error` and discard the run. Nothing
    // else in the result is set.
    bool failed = false;
    std::string error;
    // The figure texts (and the current file and directory) changed.
    bool texts = false;
    // The progress bars' values changed.
    bool bars = false;
    // The survey is over and the run waits for Start: show the button and
    // status of ReadyToTest.
    bool readyToTest = false;
    // The run is over: its final figures are in; discard the run and show
    // `completedStatus`.
    bool completed = false;
    static constexpr const char* completedStatus = "Work Completed";
};

// The record's counts and the test time from the nanosecond clock, as the
// command line's report and the bench driver print them.
struct RunCounts {
    std::int64_t totalDirs = 0, totalFiles = 0, totalSize = 0;
    std::int64_t processedDirs = 0, processedFiles = 0, processedBytes = 0;
    std::uint64_t readNs = 0;  // test time so far, halts excluded
};
// Read off the worker as it stands, without waiting.
RunCounts countsOf(const TWorkThread& worker);

// The millisecond tick the figures are counted in (platform/tick.h), as the
// figures' signed type.
std::int64_t refreshTick();

// Applies one refresh to `figures` from the session's run as it stands,
// reading the record without waiting. Calculating: survey totals and the
// current item. Testing: test figures, current item, bars. ReadyToTest:
// survey totals. Completed: the final test figures, their elapsed time
// ending at the worker's own end of the test, not at this refresh. With no run, Idle or
// Paused it changes nothing (a pause's time stays out of the figures). Takes
// the record's last finished file. In every state it feeds figures.stall.
RefreshResult refreshRun(RunFigures& figures, RunSession& run);

}  // namespace morvick
