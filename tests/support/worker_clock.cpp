#include "tests/support/worker_clock.h"

#include <atomic>
#include <thread>

#include "platform/tick.h"

namespace morvick::test {
namespace {

std::atomic<std::uint64_t> g_clock{0};
std::atomic<std::uint64_t> g_step{1000};
std::thread::id g_frontEnd;

std::uint64_t workerDriven() {
    if (std::this_thread::get_id() == g_frontEnd) return g_clock.load();
    return g_clock += g_step.load();
}

}  // namespace

WorkerDrivenTick::WorkerDrivenTick(std::uint64_t stepMs) {
    g_clock = 0;
    g_step = stepMs;
    g_frontEnd = std::this_thread::get_id();
    platform::setTickSourceForTesting(&workerDriven);
}

WorkerDrivenTick::~WorkerDrivenTick() { platform::setTickSourceForTesting(nullptr); }

}  // namespace morvick::test
