#pragma once
// The run protocol: the one owner of a run's worker and of the order of its
// state changes. A front end says what the user asked for (Info, Start,
// Pause, Continue, abandon) and the session turns it into the worker's state
// changes and wake-ups, each as one step, so no sequence of calls can leave a
// worker waiting for a wake-up that never comes or start a phase twice.
//
//   no run --startSurvey--> Calculating --(worker)--> ReadyToTest
//   ReadyToTest --startTest--> Testing --(worker)--> Completed
//   Calculating | Testing --pause--> Paused --continueRun--> the phase it left
//   any --stop--> frozen as it stands;  any --discard--> no run
//
// Every call returns at once; none waits for the worker. The session belongs
// to one front-end thread; pause() may also be called from inside a fault
// hook on the worker's thread (tests do), as long as the session is not
// discarded meanwhile.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "worker/work_thread.h"

namespace morvick {

class RunSession {
public:
    RunSession() = default;
    // Discards the run without waiting for its thread.
    ~RunSession() = default;
    RunSession(const RunSession&) = delete;
    RunSession& operator=(const RunSession&) = delete;

    // Info: drops any run there is and starts surveying startDir on a new
    // worker (Calculating). The masks are copied.
    void startSurvey(std::string startDir, const std::vector<std::string>& masks, bool recursive,
                     WorkOptions options = {});
    // Start: ReadyToTest -> Testing. False, and nothing changes, in any other
    // state, when stopped, or with no run.
    bool startTest();
    // Pause: Calculating or Testing -> Paused; the worker halts at its next
    // directory entry or read (mid-file included). False, and nothing changes,
    // when no phase is running: it has just ended (ReadyToTest, Completed),
    // the run is paused or stopped already, or there is no run.
    bool pause();
    // Continue: Paused -> the phase the pause was taken in, which it returns;
    // nullopt, and nothing changes, when the run is not paused or is stopped.
    std::optional<RunState> continueRun();
    // Freezes the worker where it is for good, its state left as it stands,
    // so that its figures can be read one last time (an interrupted command
    // line). Afterwards only discard() changes anything.
    void stop();
    // Drops the run; never waits (a thread stuck in a read finishes it later
    // on its own data).
    void discard();

    bool active() const { return worker_ != nullptr; }
    bool stopped() const { return stopped_; }
    // The worker's state; nullopt with no run.
    std::optional<RunState> state() const;
    // True when the survey is over. Not a guide to which phase a pause is
    // in: Start can come before the survey's end is marked.
    bool surveyDone() const;
    // The phase the run is paused in (Calculating or Testing); nullopt when
    // it is not paused or there is no run.
    std::optional<RunState> pausedPhase() const;
    // The run's worker, to read its figures; nullptr with no run. Owned by the
    // session until discard() or the next startSurvey().
    TWorkThread* worker() { return worker_.get(); }
    const TWorkThread* worker() const { return worker_.get(); }

private:
    std::unique_ptr<TWorkThread> worker_;
    bool stopped_ = false;
};

}  // namespace morvick
