#pragma once
// How late a precise 10 ms timer fires: the event loop's worst wait for
// anything the user does, whatever keeps it busy (tick, painting, the
// directory model's updates).

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace morvick::bench {

class LoopLateness : public QObject {
public:
    static constexpr int kIntervalMs = 10;

    explicit LoopLateness(QObject* parent = nullptr);
    void start();
    void stop() { timer_.stop(); }

    // Runs on every firing with how late it came, in milliseconds.
    std::function<void(double lateMs)> onFire;

private:
    void fired();

    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace morvick::bench
