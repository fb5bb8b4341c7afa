#include "platform/fault_hooks.h"

#include <atomic>
#include <cerrno>

namespace morvick::platform {
namespace {
std::atomic<FaultHooks*> g_hooks{nullptr};
}

void installFaultHooks(FaultHooks* hooks) { g_hooks.store(hooks, std::memory_order_release); }
FaultHooks* faultHooks() { return g_hooks.load(std::memory_order_acquire); }

bool interruptedByHooks(InterruptibleCall call) {
    FaultHooks* hooks = faultHooks();
    if (!hooks || !hooks->interruptCall(call)) return false;
    errno = EINTR;
    return true;
}

}  // namespace morvick::platform
