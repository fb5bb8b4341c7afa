// Opens and reads that a signal interrupts (EINTR) are tried again: a run
// whose every open and read is interrupted a few times before it goes
// through reads every byte, with no failure and no file left out.

#include <gtest/gtest.h>

#include <atomic>

#include "platform/fault_hooks.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

// Interrupts every call's attempts in turns: `times` interruptions, then one
// attempt that goes through.
class Interrupting : public platform::FaultHooks {
public:
    explicit Interrupting(int times) : times_(times) { platform::installFaultHooks(this); }
    ~Interrupting() override { platform::installFaultHooks(nullptr); }
    bool interruptCall(platform::InterruptibleCall call) override {
        std::atomic<int>& n = call == platform::InterruptibleCall::OpenFile ? opens : reads;
        return ++n % (times_ + 1) != 0;
    }
    std::atomic<int> opens{0}, reads{0};

private:
    const int times_;
};

TEST(InterruptedCalls, OpensAndReadsAreRetried) {
    TempTree t;
    t.fileOfSize("a.bin", 3 * 65535 + 17);
    t.fileOfSize("sub/b.bin", 10);
    t.fileOfSize("sub/empty.bin", 0);
    Interrupting hooks(3);
    const Totals r = runWhole(t.root(), {"*.*"}, true);
    EXPECT_EQ(r.totalFiles, 3);
    EXPECT_EQ(r.prFiles, 3);
    EXPECT_EQ(r.prSize, 3 * 65535 + 17 + 10);
    EXPECT_EQ(r.prSize, r.totalSize);
    // Three interruptions and one success for each open and each read.
    EXPECT_EQ(hooks.opens.load(), 3 * 4);
    EXPECT_GE(hooks.reads.load(), (4 + 1 + 1) * 4);
}

}  // namespace
}  // namespace morvick::test
