// A run interrupted in the middle of a file: the file is named as cut off,
// it is no processed file, its bytes are set apart from the whole files',
// and Average and Max are over the whole files alone. Whether its read came
// back after the interrupt or is still hanging (a share gone), the report is
// the same but for what it can say of the cut file's bytes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "display/run_refresh.h"
#include "display/run_result_builder.h"
#include "tests/fault/gate.h"
#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

constexpr std::int64_t kBig = 20 * 65535;
// The cut file's time before the interrupt, far above the small file's.
constexpr auto kInBig = 400ms;

struct Case {
    const char* name;
    bool stillInRead;  // the report is taken while the read still hangs
    int readers;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class InterruptedFileRun : public ::testing::TestWithParam<Case> {};

TEST_P(InterruptedFileRun, IsNamedAndSetApartFromTheWholeFiles) {
    const Case c = GetParam();
    TempTree t;
    t.fileOfSize("a.bin", 1000);
    const std::string big = t.fileOfSize("sub/big.bin", kBig);
    ScriptedFaults faults;
    Gate gate;
    faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
        if (p == big && readNo == 4) gate.arriveAndWait();
        return 0;
    };
    InstalledFaults installed(faults);
    OpenOnExit release(gate);

    RunResultBuilder log;
    RunFigures f;
    RunSession run;
    WorkOptions options;
    options.readers = c.readers;
    log.begin(t.root(), {"*.*"}, true, false, refreshTick());
    TWorkThread& w = started(run, t.root(), {"*.*"}, true, options);
    ASSERT_TRUE(runSurvey(w));
    log.surveyEnded(refreshTick());
    f.beginTest(refreshTick(), w.progress().TotalSize.load(), 0);
    ASSERT_TRUE(run.startTest());
    log.testStarted();
    ASSERT_TRUE(gate.waitArrived());
    std::this_thread::sleep_for(kInBig);
    // As the command line does at Ctrl-C: stop, one last refresh, the report.
    run.stop();
    refreshRun(f, run);
    if (!c.stillInRead) {
        // The read comes back; the stopped worker is held at its next
        // checkpoint, inside the file.
        gate.open();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!w.progress().AtHalt.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(w.progress().AtHalt.load());
    }
    const RunResult r = log.result(w, f, refreshTick());
    gate.open();

    EXPECT_TRUE(r.partial);
    EXPECT_EQ(r.processedFiles, 1);  // a.bin alone
    EXPECT_EQ(w.fileTimes().count(), 1u);
    ASSERT_EQ(r.interrupted.size(), 1u);
    const InterruptedFile& cut = r.interrupted[0];
    EXPECT_EQ(cut.path, big);
    EXPECT_EQ(cut.size, kBig);
    EXPECT_EQ(cut.bytesRead, (c.stillInRead ? 3 : 4) * 65535);
    EXPECT_GE(cut.ns, std::uint64_t{400'000'000});
    // Max and Average over a.bin, which took nothing like the cut file's
    // time; the cut file's bytes are apart.
    ASSERT_TRUE(r.figures.averageTimeMs);
    EXPECT_LT(*r.figures.averageTimeMs, 400) << "the cut file's time is in the average";
    EXPECT_LT(r.figures.maxTimeMs.value_or(0), 400);
    EXPECT_EQ(r.figures.SPrSize, "1.000");
    const nlohmann::json j = reportObject(r);
    EXPECT_EQ(j["processed_files"], 1);
    EXPECT_EQ(j["processed_bytes"], 1000);
    EXPECT_EQ(j["interrupted_file"]["path"], big);
    EXPECT_EQ(j["interrupted_file"]["bytes_read"], cut.bytesRead);
    EXPECT_EQ(j["interrupted_file"]["size"], kBig);
    EXPECT_NE(textReport(r).find("Interrupted:    " + big + ", cut off by the interrupt"), std::string::npos)
        << textReport(r);
    // Nowhere among the whole files.
    for (const auto& s : r.slowestByTime) EXPECT_NE(s.path, big);
}

INSTANTIATE_TEST_SUITE_P(Runs, InterruptedFileRun,
                         ::testing::Values(Case{"ReadCameBack", false, 1}, Case{"ReadStillHangs", true, 1},
                                           Case{"ReadCameBackFourReaders", false, 4},
                                           Case{"ReadStillHangsFourReaders", true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that completed has no file cut off, and its figures are the table's.
TEST(InterruptedFileRun, ACompletedRunHasNone) {
    TempTree t;
    t.fileOfSize("a.bin", 1000);
    t.fileOfSize("sub/b.bin", 70000);
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run));
    RunResult r;
    static_cast<RunCounts&>(r) = countsOf(w);
    collectFinal(w, r);
    EXPECT_TRUE(r.interrupted.empty());
    EXPECT_TRUE(reportObject(r)["interrupted_file"].is_null());
    EXPECT_EQ(reportObject(r)["processed_bytes"], 71000);
}

}  // namespace
}  // namespace morvick::test
