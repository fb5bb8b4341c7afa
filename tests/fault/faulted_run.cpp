#include "tests/fault/faulted_run.h"

#include <gtest/gtest.h>

#include "tests/support/run_helpers.h"
#include "worker/run_session.h"

namespace morvick::test {

RunResult runOf(const std::string& root, ScriptedFaults& faults, WorkOptions options) {
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, root, {"*.*"}, true, options);
    EXPECT_TRUE(runSurvey(w));
    EXPECT_TRUE(runTest(run));
    RunResult r;
    r.cold = options.evictBeforeRead;
    r.testStarted = true;
    collectFinal(w, r);
    return r;
}

}  // namespace morvick::test
