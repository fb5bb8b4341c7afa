#pragma once
// Times every delivery of a QTimer's own timer event, that is everything its
// timeout runs (the window's refresh tick), without touching the window:
// the filter delivers the event itself between two clock readings.

#include <QObject>
#include <functional>

#include "duration_stats.h"

class QTimer;

namespace morvick::bench {

class TickProbe : public QObject {
public:
    explicit TickProbe(QTimer* timer);

    // Runs just before each tick, outside the timing.
    std::function<void()> beforeTick;
    // Runs just after each tick, outside the timing, with its duration.
    std::function<void(double ms)> afterTick;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* timer_;
    bool inside_ = false;
};

}  // namespace morvick::bench
