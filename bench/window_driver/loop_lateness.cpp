/*
 * Measures event-loop lateness: each firing of the repeating 10 ms timer compares the steady-clock
 * gap since the previous firing, or since start, with the interval.
 */
#include "loop_lateness.h"

#include <algorithm>

namespace morvick::bench {

LoopLateness::LoopLateness(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { fired(); });
}

void LoopLateness::start() {
    last_ = std::chrono::steady_clock::now();
    timer_.start();
}

void LoopLateness::fired() {
    const auto now = std::chrono::steady_clock::now();
    const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    // A 13 ms gap reports 3 ms; a firing that comes early reports 0.
    if (onFire) onFire(std::max(0.0, gap - kIntervalMs));
}

}  // namespace morvick::bench
