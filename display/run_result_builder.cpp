/*
 * Keeps a run's settings and timing as a front end reports each step, so that a RunResult can be
 * built from the worker at any moment. begin comes first and wipes the previous run; paused and
 * continued take survey pauses out of surveyMs, surveyEnded freezes it, and testRefreshed grows
 * the timeline that result copies and tops up.
 */
#include "display/run_result_builder.h"

#include <algorithm>

#include "display/fleet_fields.h"
#include "display/run_method.h"
#include "worker/work_thread.h"

namespace morvick {

void RunResultBuilder::begin(std::string startDir, std::vector<std::string> masks, bool recursive, bool cold,
                             std::int64_t now) {
    *this = RunResultBuilder{};
    begun_ = true;
    startDir_ = std::move(startDir);
    masks_ = std::move(masks);
    recursive_ = recursive;
    cold_ = cold;
    surveyStart_ = now;
    // describeMethod fills a RunResult, so a scratch one holding only startDir is described and
    // just its method is kept.
    RunResult described;
    described.startDir = startDir_;
    describeMethod(described);
    method_ = std::move(described.method);
}

void RunResultBuilder::paused(std::int64_t now) {
    // Pauses after the survey are ignored, and a second pause before continued keeps the first
    // pause's start.
    if (!surveyEnded_ && pauseStart_ < 0) pauseStart_ = now;
}

void RunResultBuilder::continued(std::int64_t now) {
    if (pauseStart_ < 0) return;
    surveyPausedMs_ += std::max<std::int64_t>(0, now - pauseStart_);
    pauseStart_ = -1;
}

std::int64_t RunResultBuilder::surveyMsAt(std::int64_t now) const {
    const std::int64_t end = pauseStart_ >= 0 ? pauseStart_ : now;
    // While paused the clock stops at pauseStart_: a survey started at 1000, with 300 paused, at
    // now 5000 gives 3700; never below zero.
    return std::max<std::int64_t>(0, end - surveyStart_ - surveyPausedMs_);
}

void RunResultBuilder::surveyEnded(std::int64_t now) {
    if (surveyEnded_) return;
    surveyMs_ = surveyMsAt(now);
    surveyEnded_ = true;
}

void RunResultBuilder::testStarted() { testStarted_ = true; }

void RunResultBuilder::stoppedOnError(std::string error) { error_ = std::move(error); }

void RunResultBuilder::testRefreshed(const TWorkThread& worker) {
    if (testStarted_) feedReportTimeline(timeline_, countsOf(worker));
}

RunResult RunResultBuilder::result(const TWorkThread& worker, const RunFigures& figures, std::int64_t now) const {
    RunResult r;
    static_cast<RunCounts&>(r) = countsOf(worker);
    r.startDir = startDir_;
    r.masks = masks_;
    r.recursive = recursive_;
    r.cold = cold_;
    r.method = method_;
    r.testStarted = testStarted_;
    r.surveyMs = surveyEnded_ ? surveyMs_ : surveyMsAt(now);
    r.figures = figures;
    r.error = error_;
    r.partial = worker.state() != RunState::Completed;
    collectFinal(worker, r);
    // The bytes since the last refresh too (a test abandoned between two).
    ThroughputTimeline timeline = timeline_;
    // Fed on a copy, so result stays const and repeated calls do not add the same bytes to
    // timeline_ twice.
    if (testStarted_) feedReportTimeline(timeline, r);
    r.fleet.timeline = fleetTimelineOf(timeline);
    return r;
}

}  // namespace morvick
