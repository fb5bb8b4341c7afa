/*
 * Installs test clocks for the platform: the fine clock advances by the step on each reading taken
 * off the installing thread, and the tick gives the same nanosecond count in milliseconds. The
 * sources live in globals that the constructor overwrites and the destructor clears, so only one
 * instance may exist at a time.
 */
#include "tests/support/worker_clock.h"

#include <atomic>
#include <thread>

#include "platform/tick.h"

namespace morvick::test {
namespace {

std::atomic<std::uint64_t> g_ns{0};
std::atomic<std::uint64_t> g_stepNs{1'000'000'000};
std::thread::id g_frontEnd;

std::uint64_t workerDrivenNs() {
    if (std::this_thread::get_id() == g_frontEnd) return g_ns.load();
    // The fetch-add returns the new total, so each worker reading already includes its own step.
    return g_ns += g_stepNs.load();
}

std::uint64_t tickOfTheFineClock() { return g_ns.load() / 1'000'000u; }

}  // namespace

WorkerDrivenTick::WorkerDrivenTick(std::uint64_t stepMs) {
    // Not 0: a fine clock reading of 0 would look like no reading at all.
    g_ns = 1'000'000'000;
    g_stepNs = stepMs * 1'000'000u;
    g_frontEnd = std::this_thread::get_id();
    platform::setFineClockSourceForTesting(&workerDrivenNs);
    platform::setTickSourceForTesting(&tickOfTheFineClock);
}

WorkerDrivenTick::~WorkerDrivenTick() {
    platform::setTickSourceForTesting(nullptr);
    platform::setFineClockSourceForTesting(nullptr);
}

}  // namespace morvick::test
