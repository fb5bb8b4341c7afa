#pragma once
// Clocks. The tick is a 64-bit monotonic millisecond count that does not wrap;
// tests may replace its source to drive time by hand.

#include <cstdint>

namespace morvick::platform {

std::uint64_t tickMs();

// Monotonic nanoseconds (clock_gettime(CLOCK_MONOTONIC), or the performance
// counter on Windows), for the per-file times; tests may replace its source.
std::uint64_t monotonicNs();
// The same clock in whole microseconds, the unit of the per-file times.
inline std::uint64_t monotonicUs() { return monotonicNs() / 1000u; }

// The system's wall clock: milliseconds since 1970-01-01T00:00:00Z, leap
// seconds left out. It can jump (a clock set by hand or by NTP): for stamps
// that other hosts compare, never for durations.
std::int64_t systemClockMs();

using TickSource = std::uint64_t (*)();
// nullptr restores the system clock. Not for production code.
void setTickSourceForTesting(TickSource source);
// The same for monotonicNs(); the source returns nanoseconds.
void setFineClockSourceForTesting(TickSource source);

}  // namespace morvick::platform
