#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace morvick::cli {
namespace {
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int sig) {
    g_interrupted.store(true);
    std::signal(sig, SIG_DFL);  // a second Ctrl-C ends the program at once
}
}  // namespace

void installInterruptHandler() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

bool interrupted() { return g_interrupted.load(); }

}  // namespace morvick::cli
