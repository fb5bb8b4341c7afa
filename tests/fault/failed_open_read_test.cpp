// Opens and reads that fail the way real disks and shares fail them: the run
// goes on, every other file is read whole, and the bytes read before a
// failure stay counted.

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

constexpr std::int64_t kBig = 200000;  // four reads: 3 x 65,535 + 3,395
constexpr std::int64_t kSmall = 1000;
constexpr std::int64_t kInner = 70000;

struct SmallTree {
    TempTree tree;
    std::string big, small, empty, inner;
    SmallTree() {
        big = tree.fileOfSize("big.bin", kBig);
        small = tree.fileOfSize("small.bin", kSmall);
        empty = tree.file("empty.bin");
        inner = tree.fileOfSize("sub/inner.bin", kInner);
    }
    static constexpr std::int64_t kFiles = 4;
    static constexpr std::int64_t kBytes = kBig + kSmall + kInner;
};

struct Outcome {
    Totals totals;
    std::uint64_t timedFiles = 0;
};

Outcome runUnder(ScriptedFaults& faults, const std::string& root) {
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, root, {"*.*"}, true);
    Outcome o;
    EXPECT_TRUE(runSurvey(w));
    EXPECT_TRUE(runTest(run));
    EXPECT_FALSE(w.progress().failed()) << w.progress().error();
    o.totals = totalsOf(w);
    o.timedFiles = w.fileTimes().count();
    return o;
}

struct FailureCase {
    const char* name;
    int error;
    int failingRead;  // 0: the open fails
    std::int64_t bytesOfBigKept;
};

class FailedOpenOrRead : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedOpenOrRead, RunGoesOnAndKeepsWhatWasRead) {
    const FailureCase c = GetParam();
    SmallTree t;
    ScriptedFaults faults;
    if (c.failingRead == 0) {
        faults.onOpenFile = [&](const std::string& p) { return p == t.big ? c.error : 0; };
    } else {
        faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
            return p == t.big && readNo == c.failingRead ? c.error : 0;
        };
    }
    const Outcome o = runUnder(faults, t.tree.root());

    EXPECT_EQ(o.totals.totalFiles, SmallTree::kFiles);
    EXPECT_EQ(o.totals.totalSize, SmallTree::kBytes);
    EXPECT_EQ(o.totals.totalDirs, 1);
    // A file that fails is still a processed file, with what came in before.
    EXPECT_EQ(o.totals.prFiles, SmallTree::kFiles);
    EXPECT_EQ(o.totals.prDirs, 1);
    EXPECT_EQ(o.totals.prSize, SmallTree::kBytes - kBig + c.bytesOfBigKept);
    EXPECT_EQ(faults.bytesReadOf(t.big), c.bytesOfBigKept);
    EXPECT_EQ(faults.bytesReadOf(t.inner), kInner);
    EXPECT_EQ(faults.bytesRead(), o.totals.prSize) << "figures differ from what the system returned";
    EXPECT_EQ(o.timedFiles, static_cast<std::uint64_t>(SmallTree::kFiles));
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FailedOpenOrRead,
    ::testing::Values(FailureCase{"OpenEACCES", EACCES, 0, 0}, FailureCase{"OpenEIO", EIO, 0, 0},
                      FailureCase{"OpenENOENT", ENOENT, 0, 0}, FailureCase{"FirstReadEIO", EIO, 1, 0},
                      FailureCase{"ThirdReadEIO", EIO, 3, 2 * 65535},
                      FailureCase{"ThirdReadEACCES", EACCES, 3, 2 * 65535},
                      FailureCase{"LastReadENOENT", ENOENT, 4, 3 * 65535},
                      FailureCase{"SecondReadESTALE", ESTALE, 2, 65535}),
    [](const auto& info) { return std::string(info.param.name); });

// A fault raised inside the open call is a failed open, named with what it
// said, and the file counts as the survey counted it, like any failed open.
TEST(FailedOpenOrRead, OpenThatRaisesAFaultIsAFailedOpenAndTheRunGoesOn) {
    SmallTree t;
    ScriptedFaults faults;
    faults.onOpenFile = [&](const std::string& p) -> int {
        if (p == t.big) throw std::runtime_error("fault inside the open call");
        return 0;
    };
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, t.tree.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run));
    const Totals r = totalsOf(w);
    EXPECT_EQ(r.prFiles, SmallTree::kFiles);
    EXPECT_EQ(r.prSize, SmallTree::kBytes - kBig);
    EXPECT_EQ(w.fileTimes().count(), static_cast<std::uint64_t>(SmallTree::kFiles - 1));
    const std::vector<Failure> failed = w.progress().Failures.keptCopy();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].path, t.big);
    EXPECT_EQ(failed[0].op, FailedOp::Open);
    EXPECT_EQ(failed[0].error, "fault inside the open call");
}

// A file whose look-up fails (a FUSE getattr that fails, a directory that may
// be listed but not entered): the survey's stat fails, and the test, which
// takes the type from the listing, finds the open failing instead. Both walks
// leave it out, so that "processed" never passes the survey's count.
TEST(FailedOpenOrRead, FileThatCannotBeLookedUpCountsInNeitherWalk) {
    SmallTree t;
    ScriptedFaults faults;
    faults.onStatEntry = [&](const std::string& dir, std::string_view name) {
        return dir + std::string(name) == t.small ? EACCES : 0;
    };
    faults.onOpenFile = [&](const std::string& p) { return p == t.small ? EACCES : 0; };
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, t.tree.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run));
    const Totals r = totalsOf(w);
    EXPECT_EQ(r.totalFiles, SmallTree::kFiles - 1);
    EXPECT_EQ(r.prFiles, SmallTree::kFiles - 1);
    EXPECT_EQ(r.prSize, SmallTree::kBytes - kSmall);
    // Named once in each walk.
    const FailureRecord& f = w.progress().Failures;
    EXPECT_EQ(f.failedFiles(WalkPhase::Survey), 1);
    EXPECT_EQ(f.failedFiles(WalkPhase::Test), 1);
    EXPECT_EQ(f.total(), 2);
}

// A share that hands the data over in pieces (a FUSE or network file system,
// a signal landing mid-read) must not end a file early: a piece shorter than
// asked for is not the end of the file.
TEST(ShortSystemReads, EveryByteIsStillRead) {
    for (std::uint32_t piece : {1u, 999u, 4096u, 65534u}) {
        SCOPED_TRACE(piece);
        SmallTree t;
        ScriptedFaults faults;
        faults.onReadFile = [&](const std::string&, int, std::uint32_t& count) {
            if (count > piece) count = piece;
            return 0;
        };
        const Outcome o = runUnder(faults, t.tree.root());
        EXPECT_EQ(o.totals.prFiles, SmallTree::kFiles);
        EXPECT_EQ(o.totals.prSize, SmallTree::kBytes);
        EXPECT_EQ(faults.bytesReadOf(t.big), kBig);
        EXPECT_EQ(faults.bytesReadOf(t.inner), kInner);
    }
}

TEST(FailedListing, UnreadableDirectoryContributesNothingAndTheRunGoesOn) {
    SmallTree t;
    ScriptedFaults faults;
    const std::string sub = t.tree.path("sub/");
    faults.onOpenDirectory = [&](const std::string& d) { return d == sub ? EACCES : 0; };
    const Outcome o = runUnder(faults, t.tree.root());
    EXPECT_EQ(o.totals.totalDirs, 1);  // counted by its parent's listing
    EXPECT_EQ(o.totals.totalFiles, SmallTree::kFiles - 1);
    EXPECT_EQ(o.totals.prDirs, 1);
    EXPECT_EQ(o.totals.prFiles, SmallTree::kFiles - 1);
    EXPECT_EQ(o.totals.prSize, SmallTree::kBytes - kInner);
}

TEST(FailedListing, FaultInsideTheSearchEndsThatListingOnly) {
    SmallTree t;
    t.tree.fileOfSize("sub/more.bin", 10);
    t.tree.dir("sub/deeper");
    t.tree.fileOfSize("sub/deeper/deep.bin", 20);
    ScriptedFaults faults;
    const std::string sub = t.tree.path("sub/");
    // Every listing of sub faults at its first entry, in both phases.
    faults.onListEntry = [&](const std::string& d, platform::DirEntry&) -> bool {
        if (d == sub) throw std::runtime_error("fault inside the search");
        return true;
    };
    const Outcome o = runUnder(faults, t.tree.root());
    EXPECT_EQ(o.totals.totalFiles, SmallTree::kFiles - 1);
    EXPECT_EQ(o.totals.totalDirs, 1);  // sub; its own subdirectory listing faulted
    EXPECT_EQ(o.totals.prFiles, o.totals.totalFiles);
    EXPECT_EQ(o.totals.prDirs, o.totals.totalDirs);
    EXPECT_EQ(o.totals.prSize, o.totals.totalSize);
}

}  // namespace
}  // namespace morvick::test
