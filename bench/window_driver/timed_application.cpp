/*
 * Times each event delivery at depth zero while armed and keeps the slowest; deliveries nested
 * inside one, or made while unarmed, only move depth_ and pass straight through, so nested time
 * counts within the outer delivery.
 */
#include "timed_application.h"

#include <chrono>

namespace morvick::bench {

bool TimedApplication::notify(QObject* receiver, QEvent* event) {
    if (!armed_ || depth_ > 0) {
        ++depth_;
        const bool r = QApplication::notify(receiver, event);
        --depth_;
        return r;
    }
    // Read before delivery: the receiver or the event may be gone after it.
    const int type = event->type();
    const char* cls = receiver->metaObject()->className();
    const QString obj = receiver->objectName();
    ++depth_;
    const auto t0 = std::chrono::steady_clock::now();
    const bool r = QApplication::notify(receiver, event);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    --depth_;
    // A tie keeps the earlier event.
    if (ms > slowest_.ms) slowest_ = {ms, type, obj.isEmpty() ? QString(cls) : QString(cls) + " " + obj};
    return r;
}

}  // namespace morvick::bench
