#pragma once
// Clocks. The tick is a 64-bit monotonic millisecond count that does not wrap;
// tests may replace its source to drive time by hand.

#include <cstdint>

namespace morvick::platform {

std::uint64_t tickMs();

// Monotonic nanoseconds, for the precise per-file figures; not replaceable.
std::uint64_t monotonicNs();

// The tick at a reading of monotonicNs() just taken: what tickMs() would give
// now, spared a second clock read where the tick is that same clock (POSIX);
// the test's tick source where one is installed.
std::uint64_t tickAt(std::uint64_t monotonicNsNow);

using TickSource = std::uint64_t (*)();
// nullptr restores the system clock. Not for production code.
void setTickSourceForTesting(TickSource source);

}  // namespace morvick::platform
