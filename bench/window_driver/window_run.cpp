/*
 * Drives the main window through a survey and a test run by watching it from two places: the probe
 * around each tick of Timer1 and the 10 ms lateness timer. Each call of look moves the stage
 * forward, StartUp, Survey, Test, Over, when the window reaches the next state, clicking Button1
 * through posted single-shot calls. snapshot copies the worker's figures before the tick can
 * discard it. finish ends the stages with success or an error and calls done later from the event
 * loop.
 */
#include "window_run.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "display/run_refresh.h"
#include "ui/MainU.h"

namespace morvick::bench {
namespace {

QString stateName(morvick::RunState s) {
    switch (s) {
        case morvick::RunState::Idle: return "Idle";
        case morvick::RunState::Calculating: return "Calculating";
        case morvick::RunState::ReadyToTest: return "ReadyToTest";
        case morvick::RunState::Testing: return "Testing";
        case morvick::RunState::Paused: return "Paused";
        case morvick::RunState::Completed: return "Completed";
    }
    return "?";
}

}  // namespace

WindowRun::WindowRun(TMain& window, std::chrono::seconds patience)
    : w_(window), patience_(patience), probe_(window.Timer1), loop_(this) {
    probe_.beforeTick = [this] {
        snapshot();
        const auto state = w_.Run.state();
        // Read before the tick, so the slowest tick is tagged with the state it started from.
        tickState_ = state ? stateName(*state) : QString("none");
    };
    probe_.afterTick = [this](double ms) {
        if (stage_ == Stage::Survey) result_.tickSurvey.add(ms);
        if (stage_ == Stage::Test) result_.tickTest.add(ms);
        // Start-up ticks are left out of both samples and the slowest.
        if ((stage_ == Stage::Survey || stage_ == Stage::Test) && ms > slowestTick_) {
            slowestTick_ = ms;
            result_.slowestTickState = tickState_;
        }
        look();
    };
    loop_.onFire = [this](double lateMs) {
        if (stage_ == Stage::Survey || stage_ == Stage::Test) result_.lateness.add(lateMs);
        snapshot();
        look();
    };
}

void WindowRun::begin(std::function<void(const WindowRunResult&)> done) {
    done_ = std::move(done);
    begun_ = Clock::now();
    loop_.start();
}

// The tick discards the worker in the same step that sees it completed, so
// its figures are read before every tick and on every loop timer firing.
void WindowRun::snapshot() {
    if (stage_ != Stage::Test || !w_.Run.active()) return;
    const morvick::TWorkThread& k = *w_.Run.worker();
    // Once a completed copy is taken, later reads are skipped, so the figures stay those at
    // completion.
    if (result_.engine.completed) return;
    const bool completed = k.state() == morvick::RunState::Completed;
    EngineFigures& e = result_.engine;
    static_cast<morvick::RunCounts&>(e) = morvick::countsOf(k);
    e.completed = completed;
}

void WindowRun::look() {
    if (stage_ == Stage::Over) return;
    const auto now = Clock::now();
    // The timeout and any visible message box each end the run as a failure.
    if (now - begun_ > patience_) return finish(false, "the run did not end in time");
    for (QMessageBox* b : w_.findChildren<QMessageBox*>())
        if (b->isVisible()) return finish(false, "the window showed a message: " + b->text());

    switch (stage_) {
        case Stage::StartUp:
            // Past both start-up stages the tick refreshes every 50 ms, as a
            // user finds it on pressing Info.
            if (w_.Tag == 2) {
                stage_ = Stage::Survey;
                if (runBegins) runBegins();
                infoAt_ = now;
                // Posted rather than clicked here, so the click runs after the current tick or
                // timer handler returns, not inside it.
                QTimer::singleShot(0, &w_, [this] { w_.Button1->click(); });
            }
            break;
        case Stage::Survey:
            // The survey is over when a run is active and Button1 is back to Start.
            if (w_.Run.active() && w_.Button1Tag == morvick::ButtonTag::Start) {
                stage_ = Stage::Test;
                result_.surveyWallS = seconds(infoAt_, now);
                QTimer::singleShot(0, &w_, [this] {
                    startAt_ = Clock::now();
                    w_.Button1->click();
                });
            }
            break;
        case Stage::Test:
            // startAt_ stays zero until the posted Start click has run, so an inactive run before
            // then is not taken as the test's end.
            if (startAt_ != Clock::time_point{} && !w_.Run.active()) {
                result_.testWallS = seconds(startAt_, now);
                finish(true);
            }
            break;
        case Stage::Over: break;
    }
}

void WindowRun::finish(bool ok, const QString& error) {
    stage_ = Stage::Over;
    loop_.stop();
    result_.ok = ok;
    result_.error = error;
    // done_ runs from the event loop after the caller of finish has returned, so the callback may
    // end the application.
    QTimer::singleShot(0, this, [this] { done_(result_); });
}

}  // namespace morvick::bench
