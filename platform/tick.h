#pragma once
// Clocks. The tick is a 64-bit monotonic millisecond count that does not wrap;
// tests may replace its source to drive time by hand.

#include <cstdint>

namespace morvick::platform {

std::uint64_t tickMs();

// Monotonic nanoseconds, for the precise per-file figures; not replaceable.
std::uint64_t monotonicNs();

using TickSource = std::uint64_t (*)();
// nullptr restores the system clock. Not for production code.
void setTickSourceForTesting(TickSource source);

}  // namespace morvick::platform
