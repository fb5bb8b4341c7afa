#include "tick_probe.h"

#include <QTimer>
#include <QTimerEvent>
#include <chrono>

namespace morvick::bench {

TickProbe::TickProbe(QTimer* timer) : QObject(timer), timer_(timer) { timer->installEventFilter(this); }

bool TickProbe::eventFilter(QObject* watched, QEvent* event) {
    if (watched != timer_ || event->type() != QEvent::Timer || inside_) return false;
    if (static_cast<QTimerEvent*>(event)->timerId() != timer_->timerId()) return false;
    if (beforeTick) beforeTick();
    // The event is handed on here rather than after the filter returns, so
    // that the clock brackets exactly what the timer's timeout runs.
    inside_ = true;
    const auto t0 = std::chrono::steady_clock::now();
    watched->event(event);
    const auto t1 = std::chrono::steady_clock::now();
    inside_ = false;
    if (afterTick) afterTick(std::chrono::duration<double, std::milli>(t1 - t0).count());
    return true;
}

}  // namespace morvick::bench
