/*
 * Splits the refresh wait into slices, looking at Ctrl-C between them, while the worker's
 * phase-end notice ends it early.
 */
#include "cli/tick_wait.h"

#include <algorithm>

#include "cli/interrupt.h"

namespace morvick::cli {

bool waitForTick(const TWorkThread& w, std::chrono::milliseconds period, std::chrono::milliseconds slice) {
    for (std::chrono::milliseconds left = period; left.count() > 0 && !interrupted(); left -= slice)
        if (w.waitForPhaseEnd(std::min(slice, left))) return true;
    return false;
}

}  // namespace morvick::cli
