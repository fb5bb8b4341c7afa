#include "cli/start_directory.h"

#include <chrono>

#include "cli/interrupt.h"

namespace morvick::cli {

StartCheck awaitStartDirectory(const TWorkThread& worker, int& error) {
    // A signal cannot wake the wait, so Ctrl-C is looked at every 10 ms.
    while (!worker.waitForStartOpen(std::chrono::milliseconds(10)))
        if (interrupted()) return StartCheck::Interrupted;
    const int code = worker.progress().StartOpen.load(std::memory_order_acquire);
    if (code == 0 || code == ProgressRecord::kStartPending) return StartCheck::Open;
    error = code;
    return StartCheck::Failed;
}

}  // namespace morvick::cli
