#include "cli/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/terminal.h"
#include "platform/tick.h"

namespace morvick::cli {
namespace {
std::atomic<bool> g_interrupted{false};
std::atomic<std::uint64_t> g_firstNs{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// The message of the blocking wait under way; its length is 0 when none is.
// Written only while no wait is marked, so a handler never reads it half
// written.
char g_waitMessage[1200];
std::atomic<std::size_t> g_waitLength{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// `timeout` signals the program and then its whole process group, so a
// second signal comes microseconds after the first; one from a person comes
// much later. Within this time a second signal is the first one's echo.
constexpr std::uint64_t kEchoNs = 1'000'000'000;

extern "C" void onInterrupt(int sig) {
    // Some systems (Windows) reset the handler on delivery; put it back.
    std::signal(sig, onInterrupt);
    if (const std::size_t length = g_waitLength.load(std::memory_order_acquire)) {
        // write() and _Exit() are safe in a handler; the stdio buffers are
        // not flushed, as the wait may be in one of them.
        [[maybe_unused]] const auto written = ::write(2, g_waitMessage, length);
        std::_Exit(130);
    }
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
    // A dropped ssh session ends the run as SIGTERM does, with its partial
    // report; under nohup, which ignores the hangup, it goes on as asked.
    if (const int hangup = platform::hangupSignal())
        if (std::signal(hangup, onInterrupt) == SIG_IGN) std::signal(hangup, SIG_IGN);
}

bool interrupted() { return g_interrupted.load(); }

BlockingWait::BlockingWait(const std::string& what) {
    if (what.empty() || g_waitLength.load(std::memory_order_relaxed) != 0) return;
    const std::string text = "morvick-cli: interrupted while " + what.substr(0, 1024) + "\n";
    std::memcpy(g_waitMessage, text.data(), text.size());
    g_waitLength.store(text.size(), std::memory_order_release);
    marked_ = true;
}

BlockingWait::~BlockingWait() {
    if (marked_) g_waitLength.store(0, std::memory_order_release);
}

}  // namespace morvick::cli
