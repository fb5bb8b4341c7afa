#include <windows.h>

#include <atomic>
#include <chrono>

#include "platform/tick.h"

namespace morvick::platform {
namespace {
std::atomic<TickSource> g_source{nullptr};
std::atomic<TickSource> g_fineSource{nullptr};

std::uint64_t counterFrequency() {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);  // never fails from Windows XP on
    return static_cast<std::uint64_t>(f.QuadPart);
}
}  // namespace

std::uint64_t monotonicNs() {
    if (TickSource s = g_fineSource.load(std::memory_order_acquire)) return s();
    static const std::uint64_t frequency = counterFrequency();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    const auto count = static_cast<std::uint64_t>(c.QuadPart);
    // Whole seconds and the remainder apart, so the product cannot overflow
    // however long the system has been up.
    return count / frequency * 1'000'000'000u + count % frequency * 1'000'000'000u / frequency;
}

// GetTickCount64 rather than the 32-bit GetTickCount: the same millisecond
// counter, without the wrap after 49.7 days that would turn a span negative.
std::int64_t systemClockMs() {
    // The C++ library picks the finest system call the Windows version has.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::uint64_t tickMs() {
    if (TickSource s = g_source.load(std::memory_order_acquire)) return s();
    return ::GetTickCount64();
}

void setTickSourceForTesting(TickSource source) { g_source.store(source, std::memory_order_release); }

void setFineClockSourceForTesting(TickSource source) { g_fineSource.store(source, std::memory_order_release); }

}  // namespace morvick::platform
