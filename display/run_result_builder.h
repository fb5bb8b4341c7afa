#pragma once
// The report of a run that a front end drives step by step (Info, pauses,
// Start, the end), kept as the run goes so that its RunResult can be made at
// any moment: when the run completes, when it is stopped or abandoned, or
// while it waits for the user. Ticks are refreshTick()'s milliseconds.

#include <cstdint>
#include <string>
#include <vector>

#include "display/run_report.h"
#include "display/throughput_timeline.h"

namespace morvick {

class RunResultBuilder {
public:
    // Info: what the run measures, at tick `now`. Forgets the previous run.
    void begin(std::string startDir, std::vector<std::string> masks, bool recursive, bool cold, std::int64_t now);
    // A pause and its end; the time paused during the survey is no survey
    // time. A pause of the test is the figures' business (RunFigures).
    void paused(std::int64_t now);
    void continued(std::int64_t now);
    // The survey is over (ReadyToTest seen); later calls change nothing.
    void surveyEnded(std::int64_t now);
    // Start was accepted.
    void testStarted();
    // The run stopped on this error.
    void stoppedOnError(std::string error);
    // A refresh of the test: the report's timeline takes the worker's
    // bytes and test time so far (feedReportTimeline). Nothing before Start.
    void testRefreshed(const TWorkThread& worker);

    bool begun() const { return begun_; }
    bool isTestStarted() const { return testStarted_; }

    // The report of the run as it stands on `worker` (read without waiting;
    // the percentiles and failures are those recorded so far), with the
    // front end's figures. Partial unless the worker completed (a run
    // stopped on an error is partial too, and says why in `error`). Its timeline
    // is the refreshes' with the worker's bytes as they stand now added.
    RunResult result(const TWorkThread& worker, const RunFigures& figures, std::int64_t now) const;

private:
    std::int64_t surveyMsAt(std::int64_t now) const;

    bool begun_ = false;
    std::string startDir_;
    std::vector<std::string> masks_;
    bool recursive_ = true;
    bool cold_ = false;
    RunMethod method_;  // described at begin(), as the CLI does before its run
    std::int64_t surveyStart_ = 0;
    std::int64_t surveyPausedMs_ = 0;
    std::int64_t pauseStart_ = -1;  // a survey pause under way; -1 when none
    bool surveyEnded_ = false;
    std::int64_t surveyMs_ = 0;
    bool testStarted_ = false;
    std::string error_;
    ThroughputTimeline timeline_;
};

}  // namespace morvick
