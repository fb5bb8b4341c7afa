#pragma once
// One whole run through the shown main window, as a user makes it: once the
// window's start-up stages have passed, Info; at "&Start", Start; then wait
// for the window's own tick to end the run. The event loop runs throughout
// and the window's timer keeps its own pace; nothing here ticks it by hand.

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

#include "display/run_refresh.h"
#include "duration_stats.h"
#include "loop_lateness.h"
#include "tick_probe.h"

class TMain;

namespace morvick::bench {

// The worker's figures as the window's run left them.
struct EngineFigures : RunCounts {
    // Taken with the worker in Completed. False when the worker completed
    // between the last look and the tick that discarded it: the figures are
    // then those of that last look, microseconds before the end.
    bool completed = false;
};

struct WindowRunResult {
    bool ok = false;
    QString error;
    EngineFigures engine;
    double surveyWallS = 0;  // Info to the window showing "&Start"
    double testWallS = 0;    // Start to the window ending the run
    DurationStats tickSurvey, tickTest, lateness;
    // The worker's state as the slowest tick began ("none" without one).
    QString slowestTickState;
};

class WindowRun : public QObject {
public:
    WindowRun(TMain& window, std::chrono::seconds patience);
    // Starts driving; `done` is called once, from the event loop.
    void begin(std::function<void(const WindowRunResult&)> done);
    // Called as Info is about to be pressed: what is measured starts here.
    std::function<void()> runBegins;

private:
    enum class Stage { StartUp, Survey, Test, Over };
    using Clock = std::chrono::steady_clock;

    void look();
    void snapshot();
    void finish(bool ok, const QString& error = {});
    static double seconds(Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    }

    TMain& w_;
    std::chrono::seconds patience_;
    TickProbe probe_;
    LoopLateness loop_;
    Stage stage_ = Stage::StartUp;
    QString tickState_;
    double slowestTick_ = -1;
    Clock::time_point begun_, infoAt_, startAt_;
    WindowRunResult result_;
    std::function<void(const WindowRunResult&)> done_;
};

}  // namespace morvick::bench
