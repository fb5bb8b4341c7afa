// The command line's wait between refreshes ends when the worker's phase
// does, woken by the worker, not at the end of a slice: with slices of an
// hour, the wait still returns as soon as the phase it waits through ends.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

#include "cli/tick_wait.h"
#include "platform/fault_hooks.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

// Holds the worker at the first open of a directory or file whose path ends
// in `where` until the test lets it go.
class Gate : public platform::FaultHooks {
public:
    explicit Gate(std::string where) : where_(std::move(where)), released_(release_.get_future().share()) {}
    int openDirectory(const std::string& dir) override { return hold(dir); }
    int openFile(const std::string& path) override { return hold(path); }
    std::future<void> reached() { return reached_.get_future(); }
    void letGo() { release_.set_value(); }

private:
    int hold(const std::string& path) {
        if (path.size() < where_.size() || path.compare(path.size() - where_.size(), where_.size(), where_) != 0)
            return 0;
        if (held_.exchange(true)) return 0;
        reached_.set_value();
        released_.wait();
        return 0;
    }
    std::string where_;
    std::atomic<bool> held_{false};
    std::promise<void> reached_, release_;
    std::shared_future<void> released_;
};

struct PhaseCase {
    const char* name;
    const char* heldAt;  // a directory holds the survey, a file the read test
    bool inTest;
    RunState endsIn;
};

class TickWait : public ::testing::TestWithParam<PhaseCase> {};

TEST_P(TickWait, EndsWhenThePhaseEndsNotWhenItsSliceDoes) {
    const PhaseCase& c = GetParam();
    TempTree tree;
    tree.fileOfSize("a.bin", 1000);
    tree.fileOfSize("held/b.bin", 2000);
    Gate gate(c.heldAt);
    auto reached = gate.reached();
    platform::installFaultHooks(&gate);
    struct Uninstall {
        ~Uninstall() { platform::installFaultHooks(nullptr); }
    } uninstall;

    RunSession run;
    TWorkThread& w = started(run, tree.root(), {"*.*"}, true);
    if (c.inTest) {
        ASSERT_TRUE(runSurvey(w));
        ASSERT_TRUE(run.startTest());
    }
    ASSERT_EQ(reached.wait_for(kPatience), std::future_status::ready) << "the worker never got to " << c.heldAt;

    auto waited = std::async(std::launch::async, [&w] { return cli::waitForTick(w, 1h, 1h); });
    // Held, the phase cannot end: the wait waits.
    EXPECT_EQ(waited.wait_for(200ms), std::future_status::timeout);
    gate.letGo();
    ASSERT_EQ(waited.wait_for(kPatience), std::future_status::ready) << "the wait ran on past the phase's end";
    EXPECT_TRUE(waited.get());
    EXPECT_EQ(w.state(), c.endsIn);
}

INSTANTIATE_TEST_SUITE_P(Phases, TickWait,
                         ::testing::Values(PhaseCase{"Survey", "/held/", false, RunState::ReadyToTest},
                                           PhaseCase{"ReadTest", "/held/b.bin", true, RunState::Completed}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without an end, the wait lasts its period, in slices, and says so.
TEST(TickWait, WithoutAnEndLastsThePeriodAndSaysSo) {
    TempTree tree;
    tree.fileOfSize("held/b.bin", 10);
    Gate gate("/held/");
    auto reached = gate.reached();
    platform::installFaultHooks(&gate);
    struct Uninstall {
        ~Uninstall() { platform::installFaultHooks(nullptr); }
    } uninstall;
    RunSession run;
    TWorkThread& w = started(run, tree.root(), {"*.*"}, true);
    ASSERT_EQ(reached.wait_for(kPatience), std::future_status::ready);
    EXPECT_FALSE(cli::waitForTick(w, 30ms, 10ms));
    EXPECT_EQ(w.state(), RunState::Calculating);
    // Out of the gate before it goes.
    gate.letGo();
    EXPECT_TRUE(w.waitForPhaseEnd(kPatience));
}

}  // namespace
}  // namespace morvick::test
