/*
 * Turns each front-end request into one call on the owned worker, refused first when there is no
 * worker or stopped_ is set. stopped_ is set only by stop() and cleared only by discard(), which
 * startSurvey() calls before building a new worker.
 */
#include "worker/run_session.h"

namespace morvick {

void RunSession::startSurvey(std::string startDir, const std::vector<std::string>& masks, bool recursive,
                             WorkOptions options) {
    discard();
    worker_ = std::make_unique<TWorkThread>(std::move(startDir), masks, recursive, options);
    worker_->beginSurvey();
}

bool RunSession::startTest() {
    return worker_ && !stopped_ && worker_->moveAndResume(RunState::ReadyToTest, RunState::Testing);
}

bool RunSession::pause() {
    if (!worker_ || stopped_) return false;
    const RunState s = worker_->state();
    // Only a running phase can be paused; any other state returns false without touching the
    // worker.
    if (s != RunState::Calculating && s != RunState::Testing) return false;
    return worker_->pauseFrom(s);
}

std::optional<RunState> RunSession::continueRun() {
    if (!worker_ || stopped_) return std::nullopt;
    const std::optional<RunState> phase = pausedPhase();
    // The phase is returned only when the worker's move from Paused back to it succeeds.
    if (!phase || !worker_->moveAndResume(RunState::Paused, *phase)) return std::nullopt;
    return phase;
}

void RunSession::stop() {
    if (!worker_) return;
    // Halts rather than cancels, so the worker's figures stay readable after the stop.
    worker_->halt();
    stopped_ = true;
}

void RunSession::discard() {
    worker_.reset();
    stopped_ = false;
}

std::optional<RunState> RunSession::state() const {
    if (!worker_) return std::nullopt;
    return worker_->state();
}

std::optional<RunState> RunSession::pausedPhase() const {
    if (!worker_ || worker_->state() != RunState::Paused) return std::nullopt;
    return worker_->progress().PausedPhase.load(std::memory_order_relaxed);
}

bool RunSession::surveyDone() const {
    return worker_ && worker_->progress().SurveyDone.load(std::memory_order_acquire);
}

}  // namespace morvick
