#include "platform/fault_hooks.h"

#include <atomic>

namespace morvick::platform {
namespace {
std::atomic<FaultHooks*> g_hooks{nullptr};
}

void installFaultHooks(FaultHooks* hooks) { g_hooks.store(hooks, std::memory_order_release); }
FaultHooks* faultHooks() { return g_hooks.load(std::memory_order_acquire); }

}  // namespace morvick::platform
