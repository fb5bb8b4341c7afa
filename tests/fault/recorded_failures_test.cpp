// Every operation that the system refuses or that breaks partway is recorded
// with its path, its operation and the system's text, in the walk where it
// happened; the figures stay as they were without the record.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/fault/gate.h"
#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

constexpr std::int64_t kBig = 200000;  // four reads: 3 x 65,535 + 3,395
constexpr std::int64_t kSmall = 1000;
constexpr std::int64_t kInner = 70000;

struct Tree {
    TempTree tree;
    std::string big, small, inner, sub, root;
    Tree() {
        big = tree.fileOfSize("big.bin", kBig);
        small = tree.fileOfSize("small.bin", kSmall);
        inner = tree.fileOfSize("sub/inner.bin", kInner);
        sub = tree.path("sub/");
        root = tree.root() + "/";
    }
};

struct Expected {
    std::string Tree::*path;
    FailedOp op;
    WalkPhase phase;
};

struct Case {
    const char* name;
    int error;
    bool cold;
    std::function<void(ScriptedFaults&, const Tree&, int error)> inject;
    std::vector<Expected> expected;
    std::int64_t bytesOfBigRead;  // -1: not checked
};

std::vector<Case> cases() {
    using enum FailedOp;
    constexpr auto S = WalkPhase::Survey;
    constexpr auto T = WalkPhase::Test;
    auto openDir = [](ScriptedFaults& f, const Tree& t, int e) {
        f.onOpenDirectory = [&t, e](const std::string& d) { return d == t.sub ? e : 0; };
    };
    auto readDirPartway = [](ScriptedFaults& f, const Tree& t, int e) {
        // The second step of sub's listing fails: "." or ".." or inner.bin
        // came in, the rest is lost.
        f.onReadDirectory = [&t, e](const std::string& d, std::size_t n) { return d == t.sub && n == 1 ? e : 0; };
    };
    auto stat = [](ScriptedFaults& f, const Tree& t, int e) {
        f.onStatEntry = [&t, e](const std::string& d, std::string_view name) {
            return d == t.root && name == "big.bin" ? e : 0;
        };
    };
    auto open = [](ScriptedFaults& f, const Tree& t, int e) {
        f.onOpenFile = [&t, e](const std::string& p) { return p == t.big ? e : 0; };
    };
    auto readNo = [](int n) {
        return [n](ScriptedFaults& f, const Tree& t, int e) {
            f.onReadFile = [&t, e, n](const std::string& p, int readNo, std::uint32_t&) {
                return p == t.big && readNo == n ? e : 0;
            };
        };
    };
    auto evict = [](ScriptedFaults& f, const Tree& t, int e) {
        f.onDropCachedPages = [&t, e](const std::string& p) { return p == t.big ? e : 0; };
    };
    auto evictAndRead = [](ScriptedFaults& f, const Tree& t, int e) {
        f.onDropCachedPages = [&t, e](const std::string& p) { return p == t.big ? e : 0; };
        f.onReadFile = [&t, e](const std::string& p, int readNo, std::uint32_t&) {
            return p == t.big && readNo == 2 ? e : 0;
        };
    };
    auto searchFault = [](ScriptedFaults& f, const Tree& t, int) {
        f.onListEntry = [&t](const std::string& d, platform::DirEntry&) -> bool {
            if (d == t.sub) throw std::runtime_error("fault inside the search");
            return true;
        };
    };
    return {
        {"OpenDirectoryEACCES", EACCES, false, openDir, {{&Tree::sub, List, S}, {&Tree::sub, List, T}}, kBig},
        {"OpenDirectoryEIO", EIO, false, openDir, {{&Tree::sub, List, S}, {&Tree::sub, List, T}}, kBig},
        {"ListingBrokenPartwayEIO", EIO, false, readDirPartway, {{&Tree::sub, List, S}, {&Tree::sub, List, T}},
         kBig},
        // A directory removed while it was being listed.
        {"ListingBrokenPartwayENOENT", ENOENT, false, readDirPartway,
         {{&Tree::sub, List, S}, {&Tree::sub, List, T}}, kBig},
        {"SearchFault", EIO, false, searchFault, {{&Tree::sub, List, S}, {&Tree::sub, List, T}}, kBig},
        {"StatEIO", EIO, false, stat, {{&Tree::big, Stat, S}, {&Tree::big, Stat, T}}, 0},
        {"StatEACCES", EACCES, false, stat, {{&Tree::big, Stat, S}, {&Tree::big, Stat, T}}, 0},
        {"OpenEACCES", EACCES, false, open, {{&Tree::big, Open, T}}, 0},
        {"OpenESTALE", ESTALE, false, open, {{&Tree::big, Open, T}}, 0},
        {"OpenENOENT", ENOENT, false, open, {{&Tree::big, Open, T}}, 0},
        {"FirstReadEIO", EIO, false, readNo(1), {{&Tree::big, Read, T}}, 0},
        {"ThirdReadEIO", EIO, false, readNo(3), {{&Tree::big, Read, T}}, 2 * 65535},
        {"SecondReadENOTCONN", ENOTCONN, false, readNo(2), {{&Tree::big, Read, T}}, 65535},
        {"LastReadESTALE", ESTALE, false, readNo(4), {{&Tree::big, Read, T}}, 3 * 65535},
        // The read goes on, timed warm, and says so.
        {"EvictEIO", EIO, true, evict, {{&Tree::big, Evict, T}}, kBig},
        {"EvictThenReadEIO", EIO, true, evictAndRead, {{&Tree::big, Evict, T}, {&Tree::big, Read, T}}, 65535},
    };
}

class FailedOperation : public ::testing::TestWithParam<Case> {};

// What an observer of the read test was told, file by file.
struct SeenFile {
    std::string path;
    std::int64_t size, bytes;
    bool failed;
    FailedOp op;
    std::string error;
};
class Seen : public FileObserver {
public:
    std::vector<SeenFile> files;
    void fileDone(const FileOutcome& f) noexcept override {
        files.push_back({std::string(f.path), f.size, f.bytes, f.failed, f.op, std::string(f.error)});
    }
};

TEST_P(FailedOperation, EachFailedOperationIsRecordedWithPathOpAndText) {
    const Case& c = GetParam();
    Tree t;
    ScriptedFaults faults;
    c.inject(faults, t, c.error);

    // What the same tree gives with no failure at all, for the figures.
    const Totals clean = runWhole(t.tree.root(), {"*.*"}, true);

    InstalledFaults installed(faults);
    RunSession run;
    auto seen = std::make_shared<Seen>();
    WorkOptions options = evictingOptions(c.cold);
    options.fileObserver = seen;
    TWorkThread& w = started(run, t.tree.root(), {"*.*"}, true, options);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run));
    EXPECT_FALSE(w.progress().failed()) << w.progress().error();
    // The observer hears of every file the read test came to, with the
    // file's first failure and what came in before it.
    const Expected* firstOnFile = nullptr;
    for (const Expected& e : c.expected)
        if (e.phase == WalkPhase::Test && e.op != FailedOp::List && !firstOnFile) firstOnFile = &e;
    for (const SeenFile& f : seen->files) {
        SCOPED_TRACE(f.path);
        const bool failing = firstOnFile && f.path == t.*(firstOnFile->path);
        EXPECT_EQ(f.failed, failing);
        if (failing) {
            EXPECT_EQ(failedOpName(f.op), failedOpName(firstOnFile->op));
            EXPECT_EQ(f.error, std::strerror(c.error));
            if (c.bytesOfBigRead >= 0) {
                EXPECT_EQ(f.bytes, c.bytesOfBigRead);
            }
        } else {
            EXPECT_TRUE(f.error.empty());
            EXPECT_EQ(f.bytes, f.size);
        }
    }
    // A file whose look-up fails is heard of too; one in a lost listing is not.
    const bool subLost = !c.expected.empty() && c.expected[0].op == FailedOp::List;
    EXPECT_EQ(seen->files.size(), subLost ? 2u : 3u);
    const FailureRecord& r = w.progress().Failures;

    ASSERT_EQ(r.total(), static_cast<std::int64_t>(c.expected.size()));
    ASSERT_EQ(r.keptCount(), c.expected.size());
    const std::string text = std::strerror(c.error);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Failure& f = r.kept(i);
        EXPECT_EQ(f.path, t.*(c.expected[i].path));
        EXPECT_EQ(failedOpName(f.op), failedOpName(c.expected[i].op));
        EXPECT_EQ(f.phase, c.expected[i].phase);
        EXPECT_EQ(f.code, c.error);
        EXPECT_EQ(f.error, c.name == std::string("SearchFault") ? std::strerror(EIO) : text);
    }

    // The figures are those of the Parts: a file that fails is still a
    // processed file with what came in before; what the listing lost is not
    // counted.
    const Totals got = totalsOf(w);
    EXPECT_EQ(got.totalDirs, clean.totalDirs);
    EXPECT_EQ(got.prFiles, got.totalFiles);
    EXPECT_EQ(got.prDirs, got.totalDirs);
    EXPECT_EQ(faults.bytesRead(), got.prSize) << "figures differ from what the system returned";
    if (c.bytesOfBigRead >= 0) {
        EXPECT_EQ(faults.bytesReadOf(t.big), c.bytesOfBigRead);
    }
    EXPECT_EQ(faults.bytesReadOf(t.small), kSmall);
}

INSTANTIATE_TEST_SUITE_P(OpsAndErrors, FailedOperation, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts of kinds and items, read as the worker writes them.
TEST(RecordedFailures, CountsByKindAndByItem) {
    Tree t;
    ScriptedFaults faults;
    faults.onOpenDirectory = [&](const std::string& d) { return d == t.sub ? EACCES : 0; };
    faults.onOpenFile = [&](const std::string& p) { return p == t.small ? EIO : 0; };
    faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
        return p == t.big && readNo == 2 ? EIO : 0;
    };
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, t.tree.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    const FailureRecord& r = w.progress().Failures;
    EXPECT_EQ(r.total(), 1);
    EXPECT_EQ(r.failedDirectories(WalkPhase::Survey), 1);
    ASSERT_TRUE(runTest(run));
    EXPECT_EQ(r.total(), 4);
    EXPECT_EQ(r.count(FailedOp::List), 2);
    EXPECT_EQ(r.count(FailedOp::Open), 1);
    EXPECT_EQ(r.count(FailedOp::Read), 1);
    EXPECT_EQ(r.failedDirectories(WalkPhase::Test), 1);
    EXPECT_EQ(r.failedFiles(WalkPhase::Test), 2);
    EXPECT_EQ(r.failedFiles(WalkPhase::Survey), 0);
}

// A tree whose every file fails keeps the first 1,000 and counts them all.
TEST(RecordedFailures, ManyFailuresKeepTheFirstThousand) {
    TempTree tree;
    const int n = 1200;
    for (int i = 0; i < n; ++i) tree.file("f" + std::to_string(i));
    ScriptedFaults faults;
    faults.onOpenFile = [](const std::string&) { return EIO; };
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, tree.root(), {"*.*"}, false);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run));
    const FailureRecord& r = w.progress().Failures;
    EXPECT_EQ(r.total(), n);
    EXPECT_EQ(r.failedFiles(WalkPhase::Test), n);
    EXPECT_EQ(r.keptCount(), FailureRecord::kKept);
    EXPECT_EQ(w.progress().PrFiles.load(), n);
}

// A survey held up deep in the tree (a share that stopped answering) has
// already counted the directories it went into, so a run stopped there
// reports them beside the files it found.
TEST(PartialSurvey, CountsTheDirectoriesEnteredSoFar) {
    TempTree tree;
    tree.fileOfSize("x/f1", 10);
    tree.fileOfSize("x/y/f2", 10);
    tree.dir("x/y/z");
    tree.dir("w");  // listed after x/ or before it: not asserted
    const std::string held = tree.path("x/y/z/");
    Gate gate;
    OpenOnExit opener(gate);
    ScriptedFaults faults;
    faults.onOpenDirectory = [&](const std::string& d) {
        if (d == held) gate.arriveAndWait();
        return 0;
    };
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, tree.root(), {"*.*"}, true);
    ASSERT_TRUE(gate.waitArrived());
    // x, x/y and x/y/z are entered; w may be too.
    EXPECT_GE(w.progress().TotalDirs.load(), 3);
    EXPECT_LE(w.progress().TotalDirs.load(), 4);
    EXPECT_EQ(w.progress().TotalFiles.load(), 2);
    gate.open();
    ASSERT_TRUE(waitForState(w, RunState::ReadyToTest));
    EXPECT_EQ(w.progress().TotalDirs.load(), 4);
}

}  // namespace
}  // namespace morvick::test
