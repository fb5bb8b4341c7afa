#pragma once
// How many threads this process has, so a test can tell that a discarded
// worker really ended instead of trusting that it would.

#include <chrono>

namespace morvick::test {

int liveThreads();

// Waits (bounded) until at most `count` threads are left; false on time-out.
bool waitForThreadsAtMost(int count, std::chrono::milliseconds limit);

}  // namespace morvick::test
