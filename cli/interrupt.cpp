#include "cli/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdint>

#include "platform/tick.h"

namespace morvick::cli {
namespace {
std::atomic<bool> g_interrupted{false};
std::atomic<std::uint64_t> g_firstNs{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// `timeout` signals the program and then its whole process group, so a
// second signal comes microseconds after the first; one from a person comes
// much later. Within this time a second signal is the first one's echo.
constexpr std::uint64_t kEchoNs = 1'000'000'000;

extern "C" void onInterrupt(int sig) {
    // Some systems (Windows) reset the handler on delivery; put it back.
    std::signal(sig, onInterrupt);
    const std::uint64_t now = platform::monotonicNs();  // clock_gettime: safe in a handler
    if (!g_interrupted.exchange(true)) {
        g_firstNs.store(now);
        return;
    }
    if (now - g_firstNs.load() < kEchoNs) return;
    // A second Ctrl-C well after the first ends the program at once.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
}  // namespace

void installInterruptHandler() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted() { return g_interrupted.load(); }

}  // namespace morvick::cli
