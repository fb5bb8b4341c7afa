// Sizes past 32 bits: a sparse file of more than 4 GiB is counted, read and
// shown with all 64 bits, in the totals, the current-file figures and the
// progress values that a front end scales for its bars.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "text/point_breaker.h"
#include "display/run_figures.h"

namespace morvick::test {
namespace {

// Just past 4 GiB: all of it is read, and under the sanitizers every byte
// costs, so no more than the point needs.
constexpr std::int64_t kHuge = (std::int64_t{1} << 32) + 5 * 65535 + 12345;
// Reading 4 GiB under ThreadSanitizer on a busy machine takes a while.
constexpr auto kReadPatience = std::chrono::seconds(150);
constexpr std::int64_t kSmall = 777;

TEST(LargeFile, SizesAndProgressKeepAll64Bits) {
    TempTree tree;
    const std::string small = tree.fileOfSize("a-small.bin", kSmall);
    const std::string huge = tree.sparseFile("z-huge.bin", kHuge);

    // Halt the worker once the huge file is past 4 GiB, to look at the
    // figures in the middle of it.
    ScriptedFaults faults;
    RunSession run;
    std::atomic<bool> halted{false};
    faults.onFileRead = [&](const std::string& p, std::int64_t) {
        if (p == huge && !halted && faults.bytesReadOf(p) > (std::int64_t{1} << 32) + 65535) {
            halted = run.pause();
        }
    };
    InstalledFaults installed(faults);
    TWorkThread& w = started(run, tree.root(), {"*.bin"}, false);

    ASSERT_TRUE(runSurvey(w));
    EXPECT_EQ(w.progress().TotalSize.load(), kHuge + kSmall);

    RunFigures f;
    f.beginInfo();
    f.ClearFigures();
    f.ShowSurveyFigures(w.progress().TotalDirs, w.progress().TotalFiles, w.progress().TotalSize);
    EXPECT_EQ(f.STotalSize, Grouped(kHuge + kSmall));
    EXPECT_EQ(f.STotalSize, "4.295.308.093");
    f.beginTest(1000, w.progress().TotalSize, w.progress().CurSize);
    EXPECT_EQ(f.progressTotalMaximum, kHuge + kSmall);

    ASSERT_TRUE(run.startTest());
    const auto deadline = std::chrono::steady_clock::now() + kReadPatience;
    while (!halted && std::chrono::steady_clock::now() < deadline && w.state() != RunState::Completed)
        w.waitForPhaseEnd(std::chrono::milliseconds(5));
    ASSERT_TRUE(halted) << "never got past 4 GiB";
    // The halt takes effect before the worker's next read: once the read in
    // hand is counted, the figures stand.
    for (int i = 0; i < 2000 && w.progress().CurRead.load() != faults.bytesReadOf(huge); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::int64_t curRead = w.progress().CurRead.load();
    ASSERT_EQ(curRead, faults.bytesReadOf(huge));
    EXPECT_GT(curRead, std::int64_t{1} << 32);
    EXPECT_EQ(w.progress().CurSize.load(), kHuge);
    const std::int64_t smallDone = faults.bytesReadOf(small);  // listing order decides
    EXPECT_EQ(w.progress().PrSize.load(), smallDone + curRead);

    f.NowTick = 3000;
    f.ShowTestFigures(takeTestSample(w.progress()), 3000);
    EXPECT_EQ(f.progressCurrentMaximum, kHuge);
    EXPECT_EQ(f.progressCurrentPosition, curRead);
    EXPECT_EQ(f.progressTotalPosition, smallDone + curRead);
    EXPECT_EQ(f.SPrSize, Grouped(smallDone + curRead));
    ASSERT_TRUE(f.speed.has_value());
    EXPECT_EQ(*f.speed, (smallDone + curRead) / 2000);  // 64-bit bytes over 2,000 ms

    ASSERT_TRUE(run.continueRun());
    ASSERT_TRUE(waitForState(w, RunState::Completed, kReadPatience));
    const Totals r = totalsOf(w);
    EXPECT_EQ(r.prFiles, 2);
    EXPECT_EQ(r.prSize, kHuge + kSmall);
    EXPECT_EQ(faults.bytesReadOf(huge), kHuge);
    f.NowTick = 4000;
    f.ShowTestFigures(takeTestSample(w.progress()), 4000);
    EXPECT_EQ(f.progressTotalPosition, f.progressTotalMaximum);
    EXPECT_EQ(f.progressCurrentMaximum, w.progress().CurSize.load());
    EXPECT_EQ(f.progressCurrentPosition, w.progress().CurRead.load());
    EXPECT_EQ(f.SPrSize, "4.295.308.093");
}

}  // namespace
}  // namespace morvick::test
