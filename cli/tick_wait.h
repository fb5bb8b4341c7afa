#pragma once
// The command line's wait between two refreshes of its figures.

#include <chrono>

#include "worker/work_thread.h"

namespace morvick::cli {

// The window's refresh period, which the command line keeps.
inline constexpr std::chrono::milliseconds kRefreshPeriod{50};
// How often the wait looks at Ctrl-C. A signal cannot wake it, so a run stuck
// on a dead share answers Ctrl-C within this. Each look wakes the thread, a
// context switch beside the worker's reads: slices of 10 ms made some 60 in
// a 250 ms run of large files, slices of 25 ms some 30, as many as a plain
// single-threaded reader has (bench/README.md).
inline constexpr std::chrono::milliseconds kInterruptLook{25};

// Waits up to `period`, in slices of `slice` with Ctrl-C looked at between
// them. The end of a phase (ReadyToTest, Completed), the worker's failure or
// its end wake the wait at once through the worker's own notice, never at a
// slice's end, so a run ends when its work does. True when one of those
// holds; false after the period or on Ctrl-C.
bool waitForTick(const TWorkThread& w, std::chrono::milliseconds period = kRefreshPeriod,
                 std::chrono::milliseconds slice = kInterruptLook);

}  // namespace morvick::cli
