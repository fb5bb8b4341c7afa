/*
 * Stores the hooks with a release store paired with faultHooks()' acquire load; an interrupted
 * attempt leaves errno at EINTR for the retry loop.
 */
#include "platform/fault_hooks.h"

#include <atomic>
#include <cerrno>

namespace morvick::platform {

std::atomic<FaultHooks*> detail::installedHooks{nullptr};

void installFaultHooks(FaultHooks* hooks) { detail::installedHooks.store(hooks, std::memory_order_release); }

bool detail::interruptedBy(FaultHooks& hooks, InterruptibleCall call) {
    if (!hooks.interruptCall(call)) return false;
    errno = EINTR;
    return true;
}

}  // namespace morvick::platform
