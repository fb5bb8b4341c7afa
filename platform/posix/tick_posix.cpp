/*
 * POSIX clocks: monotonic time from CLOCK_MONOTONIC and wall time from CLOCK_REALTIME, with the
 * monotonic ones replaceable by test sources kept in atomic function pointers.
 */
#include <time.h>

#include <atomic>

#include "platform/tick.h"

namespace morvick::platform {
namespace {
// Null means the system clock. The setters' release stores pair with the acquire loads, so a
// source set on one thread is seen on another.
std::atomic<TickSource> g_source{nullptr};
std::atomic<TickSource> g_fineSource{nullptr};
}

std::uint64_t monotonicNs() {
    if (TickSource s = g_fineSource.load(std::memory_order_acquire)) return s();
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint64_t tickMs() {
    if (TickSource s = g_source.load(std::memory_order_acquire)) return s();
    // Without its own source, the tick comes from monotonicNs, so a replaced fine source also
    // drives tickMs: a source returning 2,500,000 ns gives 2 ms.
    return monotonicNs() / 1'000'000u;
}

std::int64_t systemClockMs() {
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void setTickSourceForTesting(TickSource source) { g_source.store(source, std::memory_order_release); }

void setFineClockSourceForTesting(TickSource source) { g_fineSource.store(source, std::memory_order_release); }

}  // namespace morvick::platform
