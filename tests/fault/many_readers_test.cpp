// Several readers sharing one run's walks: on every awkward tree, with
// failures injected, they count what one reader counts; every file is read
// exactly once by one of them, and their own figures add up to the run's; a
// pause reaches all of them; and a run discarded while one hangs in a read
// lets go at once and never touches the next run.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/path_text.h"
#include "tests/fault/gate.h"
#include "tests/fault/scripted_faults.h"
#include "tests/fault/thread_census.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

WorkOptions readersOptions(int readers) {
    WorkOptions o;
    o.readers = readers;
    return o;
}

// What a whole run comes to, whatever order its readers went in: the
// totals, the failures counted every way the record counts them, and the
// failures themselves as a multiset.
struct Outcome {
    Totals totals;
    std::int64_t failures = 0;
    std::array<std::int64_t, kFailedOpCount> byOp{};
    std::int64_t dirsFailed[2] = {0, 0}, filesFailed[2] = {0, 0};
    std::multiset<std::tuple<int, int, std::string>> failed;  // phase, op, path
    std::int64_t skipped = 0, changed = 0, sparse = 0;
    std::uint64_t fileTimes = 0, openTimes = 0, closeTimes = 0;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "files " << o.totals.totalFiles << "/" << o.totals.prFiles << ", dirs " << o.totals.totalDirs << "/"
        << o.totals.prDirs << ", bytes " << o.totals.totalSize << "/" << o.totals.prSize << ", failures "
        << o.failures << " (";
    for (const auto& [phase, op, path] : o.failed) *os << phase << ":" << op << ":" << path << " ";
    *os << "), timed " << o.fileTimes << ", changed " << o.changed;
}

Outcome outcomeOf(const TWorkThread& w) {
    Outcome o;
    o.totals = totalsOf(w);
    const FailureRecord& f = w.progress().Failures;
    o.failures = f.total();
    for (std::size_t i = 0; i < kFailedOpCount; ++i) o.byOp[i] = f.count(static_cast<FailedOp>(i));
    for (int p = 0; p < 2; ++p) {
        o.dirsFailed[p] = f.failedDirectories(static_cast<WalkPhase>(p));
        o.filesFailed[p] = f.failedFiles(static_cast<WalkPhase>(p));
    }
    for (const Failure& x : f.keptCopy())
        o.failed.emplace(static_cast<int>(x.phase), static_cast<int>(x.op), x.path);
    o.skipped = w.findings().skippedSystemDirs.load() + w.findings().skippedOtherDeviceDirs.load();
    o.changed = w.findings().changed.count();
    o.sparse = w.findings().sparseFiles.load();
    o.fileTimes = w.fileTimes().count();
    o.openTimes = w.findings().openTimes.count();
    o.closeTimes = w.findings().closeTimes.count();
    return o;
}

Outcome runAt(const std::string& root, int readers, ScriptedFaults& faults) {
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, root, {"*.*"}, true, readersOptions(readers));
    EXPECT_TRUE(runSurvey(w)) << "survey at " << readers << " readers: " << w.progress().error();
    EXPECT_TRUE(runTest(run)) << "test at " << readers << " readers: " << w.progress().error();
    return outcomeOf(w);
}

// Each tree with its own awkward cases; `script` injects failures by path
// alone, so that every reader, in any order, meets the same ones.
struct TreeCase {
    const char* name;
    void (*build)(TempTree&);
    void (*script)(ScriptedFaults&);
    friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

void sizesAndEmptyDirs(TempTree& t) {
    const std::int64_t sizes[] = {0, 1, 65534, 65535, 65536, 131070, 131071, 200000, 0};
    for (int d = 0; d < 9; ++d)
        for (int f = 0; f < 9; ++f)
            t.fileOfSize("d" + std::to_string(d) + (d % 2 ? "/a/b" : "") + "/f" + std::to_string(f), sizes[(d + f) % 9]);
    t.dir("empty");
    t.dir("empty2/empty3/empty4");
}

void wideAndDeep(TempTree& t) {
    for (int d = 0; d < 30; ++d)
        for (int s = 0; s < 3; ++s)
            for (int f = 0; f < 3; ++f)
                t.fileOfSize("w" + std::to_string(d) + "/s" + std::to_string(s) + "/f" + std::to_string(f) + ".x",
                             100 * d + 10 * s + f);
    std::string deep = "deep";
    for (int i = 0; i < 20; ++i) deep += "/l" + std::to_string(i);
    t.fileOfSize(deep + "/bottom.bin", 70000);
}

void oddNames(TempTree& t) {
    t.fileOfSize(" lead and trail .txt ", 11);
    t.fileOfSize("-dash", 3);
    t.fileOfSize("\xc3\xbc" "n\xc3\xaf" "c\xc3\xb6" "de.txt", 5);
    t.fileOfSize("dir with spaces/x.y", 7);
    t.fileOfSize("no.dots.at.all.", 9);
    if (TempTree::takesAnyNameBytes()) {
        t.fileOfSize("new\nline.txt", 13);
        t.fileOfSize("\xff\xfe-invalid.bin", 17);
        t.fileOfSize("ctl\x01\x7f" "dir/tab\tname", 19);
    }
}

void linksAndLoops(TempTree& t) {
    t.fileOfSize("real/file.bin", 1000);
    t.fileOfSize("real/inner/more.bin", 2000);
    if (!TempTree::hasSymlinks()) return;
    t.symlink("../real/file.bin", "links/file-link");
    t.symlink("../real", "links/dir-link");  // entered: not an ancestor
    t.symlink("nowhere", "links/dangling");
    t.symlink("..", "real/inner/up-loop");  // back to an ancestor: not entered
    t.symlink(".", "real/self-loop");
}

void specialFiles(TempTree& t) {
    t.fileOfSize("plain.bin", 4096);
    t.fileOfSize("zero.bin", 0);
    if (!TempTree::hasFifosAndSockets()) return;
    t.fifo("pipe");
    t.socket("sock");
    t.fifo("sub/pipe2");
    t.fileOfSize("sub/after.bin", 10);
}

void failingTree(TempTree& t) {
    for (int d = 0; d < 6; ++d) {
        const std::string dir = "d" + std::to_string(d) + "/";
        t.fileOfSize(dir + "good.bin", 1000 + d);
        t.fileOfSize(dir + "bad-open.bin", 500);
        t.fileOfSize(dir + "bad-read.bin", 200000);
        t.fileOfSize(dir + "bad-close.bin", 70);
        t.fileOfSize(dir + "bad-stat.bin", 30);
        // Two failures of one file, which count as one failed file.
        t.fileOfSize(dir + "bad-read-and-close.bin", 70000);
        t.fileOfSize(dir + "locked/hidden.bin", 1);
    }
}

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

void failingScript(ScriptedFaults& f) {
    f.onOpenDirectory = [](const std::string& dir) { return has(dir, "locked") ? EACCES : 0; };
    f.onOpenFile = [](const std::string& p) { return has(p, "bad-open") ? EIO : 0; };
    f.onReadFile = [](const std::string& p, int readNo, std::uint32_t&) {
        return has(p, "bad-read") && readNo == 2 ? EIO : 0;
    };
    f.onCloseFile = [](const std::string& p) { return has(p, "bad-close") || has(p, "-and-close") ? EIO : 0; };
    f.onStatEntry = [](const std::string&, std::string_view name) { return name == "bad-stat.bin" ? EIO : 0; };
}

void noFaults(ScriptedFaults&) {}

// Thousands of files in one directory, which the readers share.
void flatTree(TempTree& t) {
    const std::int64_t sizes[] = {0, 1, 4096, 65535, 65536, 70000, 131071};
    for (int f = 0; f < 2000; ++f) t.fileOfSize("flat/f" + std::to_string(f), sizes[f % 7] + f % 13);
}

// Nine files in ten in one directory, a few large files among them and
// beside them, and a few small directories.
void skewedTree(TempTree& t) {
    for (int f = 0; f < 540; ++f) t.fileOfSize("big/f" + std::to_string(f) + ".x", 100 + f % 97);
    for (int f = 0; f < 3; ++f) t.fileOfSize("big/large" + std::to_string(f), std::int64_t{5} << 20);
    t.fileOfSize("large-top", std::int64_t{3} << 20);
    for (int d = 0; d < 10; ++d)
        for (int f = 0; f < 6; ++f) t.fileOfSize("s" + std::to_string(d) + "/f" + std::to_string(f), 10 * d + f);
    // And failures in the big directory.
    t.fileOfSize("big/bad-open.bin", 500);
    t.fileOfSize("big/bad-read.bin", 200000);
    t.fileOfSize("big/bad-stat.bin", 30);
    t.fileOfSize("big/bad-close.bin", 70);
}

class ReadersCountAlike : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ReadersCountAlike, EightReadersCountWhatOneCounts) {
    const TreeCase& c = GetParam();
    TempTree t;
    c.build(t);
    ScriptedFaults one, eight;
    c.script(one);
    c.script(eight);
    const Outcome alone = runAt(t.root(), 1, one);
    const Outcome many = runAt(t.root(), 8, eight);
    EXPECT_EQ(many, alone);
    if (c.script != noFaults) {
        EXPECT_GE(alone.failures, c.build == failingTree ? 5 * 6 : 4) << "the faults were never met";
    }
    // The test read what the survey counted, at either count.
    EXPECT_EQ(many.totals.prFiles, many.totals.totalFiles);
    EXPECT_EQ(many.totals.prDirs, many.totals.totalDirs);
    // And as many system reads and opens, whoever made them.
    EXPECT_EQ(eight.totalOpens(), one.totalOpens());
    EXPECT_EQ(eight.bytesRead(), one.bytesRead());
}

INSTANTIATE_TEST_SUITE_P(Trees, ReadersCountAlike,
                         ::testing::Values(TreeCase{"sizesAndEmptyDirs", sizesAndEmptyDirs, noFaults},
                                           TreeCase{"wideAndDeep", wideAndDeep, noFaults},
                                           TreeCase{"oddNames", oddNames, noFaults},
                                           TreeCase{"linksAndLoops", linksAndLoops, noFaults},
                                           TreeCase{"specialFiles", specialFiles, noFaults},
                                           TreeCase{"injectedFailures", failingTree, failingScript},
                                           TreeCase{"flat", flatTree, noFaults},
                                           TreeCase{"skewed", skewedTree, failingScript}),
                         [](const auto& info) { return std::string(info.param.name); });

// The limit on a path's length stops the whole run at any count of readers
// (which over-long path is named first may differ).
TEST(ManyReaders, APathOverTheLimitStopsTheRunAsWithOne) {
    TempTree t;
    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "level-" + std::to_string(i) + "/";
    for (int d = 0; d < 16; ++d) t.fileOfSize("side" + std::to_string(d) + "/f.bin", 10);
    t.fileOfSize(deep + "f.bin", 10);
    for (int readers : {1, 8}) {
        SCOPED_TRACE(readers);
        RunSession run;
        TWorkThread& w = started(run, t.root(), {"*.*"}, true, readersOptions(readers));
        EXPECT_TRUE(w.waitForPhaseEnd(kPatience));
        ASSERT_TRUE(eventually([&] { return w.finished(); }));
        EXPECT_TRUE(w.progress().failed());
        EXPECT_EQ(w.progress().error(), "Path above 250 characters");
        EXPECT_GT(w.progress().errorPath().size(), 250u);
        EXPECT_NE(w.state(), RunState::ReadyToTest);
    }
}

// A tree of many directories whose opens take a moment, so that the work
// spreads over the readers; the paths every file of it has.
struct SpreadTree {
    TempTree tree;
    std::set<std::string> paths;
    std::int64_t bytes = 0;
    SpreadTree() {
        for (int d = 0; d < 48; ++d)
            for (int f = 0; f < 5; ++f) {
                const std::int64_t size = (d * 5 + f) % 7 == 0 ? 140000 : 100 + d + f;
                paths.insert(tree.fileOfSize("d" + std::to_string(d) + (d % 4 ? "" : "/in") + "/f" +
                                                 std::to_string(f), size));
                bytes += size;
            }
    }
};

// Every file's row, as the per-file log would get it.
class Rows : public FileObserver {
public:
    void fileDone(const FileOutcome& f) noexcept override {
        // The run promises one call at a time: two at once is a fault.
        if (inCall_.exchange(true)) overlapped_ = true;
        {
            std::lock_guard g(mutex_);
            rows_.push_back({std::string(f.path), f.reader, f.bytes});
        }
        inCall_ = false;
    }
    struct Row {
        std::string path;
        int reader;
        std::int64_t bytes;
    };
    std::vector<Row> rows() {
        std::lock_guard g(mutex_);
        return rows_;
    }
    bool overlapped() const { return overlapped_; }

private:
    std::mutex mutex_;
    std::vector<Row> rows_;
    std::atomic<bool> inCall_{false}, overlapped_{false};
};

class EveryFileOnce : public ::testing::TestWithParam<int> {};

TEST_P(EveryFileOnce, EachFileReadWholeByOneReaderAndTheReadersAddUp) {
    const int n = GetParam();
    SpreadTree t;
    ScriptedFaults faults;
    faults.onOpenFile = [](const std::string&) {
        std::this_thread::sleep_for(300us);
        return 0;
    };
    InstalledFaults installed(faults);
    auto rows = std::make_shared<Rows>();
    WorkOptions o = readersOptions(n);
    o.fileObserver = rows;
    RunSession run;
    TWorkThread& w = started(run, t.tree.root(), {"*.*"}, true, o);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run));

    std::multiset<std::string> seen;
    std::vector<std::int64_t> filesOf(static_cast<std::size_t>(n)), bytesOf(static_cast<std::size_t>(n));
    for (const Rows::Row& r : rows->rows()) {
        seen.insert(r.path);
        ASSERT_GE(r.reader, 0);
        ASSERT_LT(r.reader, n);
        ++filesOf[static_cast<std::size_t>(r.reader)];
        bytesOf[static_cast<std::size_t>(r.reader)] += r.bytes;
    }
    EXPECT_FALSE(rows->overlapped()) << "the observer was called by two readers at once";
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), t.paths) << "a file missing, or one not in the tree";
    EXPECT_EQ(seen.size(), t.paths.size()) << "a file read twice";
    for (const std::string& p : t.paths) EXPECT_EQ(faults.opensOf(p), 1) << p;

    const Totals r = totalsOf(w);
    EXPECT_EQ(r.prFiles, static_cast<std::int64_t>(t.paths.size()));
    EXPECT_EQ(r.prSize, t.bytes);
    EXPECT_EQ(faults.bytesRead(), t.bytes);

    // One row per reader, each what its files came to, together the run's.
    const std::vector<ReaderFigures> figures = w.readerFigures();
    ASSERT_EQ(figures.size(), static_cast<std::size_t>(n));
    std::int64_t files = 0, bytes = 0;
    int busy = 0;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        EXPECT_EQ(figures[i].files, filesOf[i]) << "reader " << i;
        EXPECT_EQ(figures[i].bytes, bytesOf[i]) << "reader " << i;
        EXPECT_EQ(figures[i].busyNs > 0, filesOf[i] > 0) << "reader " << i;
        files += figures[i].files;
        bytes += figures[i].bytes;
        busy += filesOf[i] > 0;
    }
    EXPECT_EQ(files, r.prFiles);
    EXPECT_EQ(bytes, r.prSize);
    EXPECT_GT(busy, 1) << "the work never spread";

    // The span in which all had work exists exactly when every reader read
    // a file, and lies within the test.
    const AllActiveSpan span = w.allActive();
    EXPECT_EQ(span.known, busy == n);
    if (span.known) {
        EXPECT_LE(span.ns, w.testNs());
        EXPECT_GE(span.bytes, 0);
        EXPECT_LE(span.bytes, r.prSize);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, EveryFileOnce, ::testing::Values(2, 8, 64),
                         [](const auto& info) { return std::to_string(info.param); });

// Paused mid-test, every reader halts at its next read: once the record says
// the pause is reached, nothing is opened or read and the clocks stand
// still, until Continue; the run then ends exact.
TEST(ManyReaders, APauseHaltsEveryReaderAndTheClocksStandStill) {
    constexpr int kReaders = 16;
    TempTree tree;
    std::int64_t files = 0, bytes = 0;
    for (int d = 0; d < 32; ++d)
        for (int f = 0; f < 6; ++f, ++files, bytes += 200000)
            tree.fileOfSize("d" + std::to_string(d) + "/f" + std::to_string(f), 200000);
    ScriptedFaults faults;
    faults.onReadFile = [](const std::string&, int, std::uint32_t&) {
        std::this_thread::sleep_for(1ms);
        return 0;
    };
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, tree.root(), {"*.*"}, true, readersOptions(kReaders));
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(run.startTest());
    const ProgressRecord& p = w.progress();
    // The spans from Start or Continue to the next Pause: wholly inside the
    // test, and none of them a pause.
    Clock::duration running{};
    Clock::time_point goingSince = Clock::now();
    int pauses = 0;
    for (; pauses < 15 && w.state() == RunState::Testing; ++pauses) {
        const std::int64_t target = p.PrSize.load() + bytes / 40;
        if (!eventually([&] { return p.PrSize.load() >= target || w.state() != RunState::Testing; })) break;
        const Clock::time_point pausedAt = Clock::now();
        if (!run.pause()) break;
        running += pausedAt - goingSince;
        ASSERT_TRUE(eventually([&] { return p.AtHalt.load(); })) << "a reader never halted";
        const std::int64_t readBefore = faults.bytesRead();
        const int opensBefore = faults.totalOpens();
        const std::uint64_t answersBefore = p.Answers.load();
        const std::uint64_t testNsBefore = w.testNs();
        const AllActiveSpan spanBefore = w.allActive();
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(faults.bytesRead(), readBefore) << "a reader read while the pause was reached";
        EXPECT_EQ(faults.totalOpens(), opensBefore);
        EXPECT_EQ(p.Answers.load(), answersBefore);
        EXPECT_LT(w.testNs() - testNsBefore, 2'000'000u) << "the test's clock ran on while paused";
        if (spanBefore.known) {
            EXPECT_LT(w.allActive().ns - spanBefore.ns, 2'000'000u);
        }
        EXPECT_TRUE(p.AtHalt.load());
        goingSince = Clock::now();
        ASSERT_TRUE(run.continueRun());
    }
    EXPECT_GT(pauses, 3);
    ASSERT_TRUE(waitForState(w, RunState::Completed));
    // A pause is taken off the test's time once, not once for each reader
    // that waited in it.
    EXPECT_GE(std::chrono::nanoseconds(w.testNs()) + 20ms, running)
        << "test time " << w.testNs() << " ns, running at least "
        << std::chrono::duration_cast<std::chrono::nanoseconds>(running).count() << " ns";
    const Totals r = totalsOf(w);
    EXPECT_EQ(r.prFiles, files);
    EXPECT_EQ(r.prSize, bytes);
    EXPECT_EQ(faults.totalOpens(), files);
    EXPECT_EQ(faults.bytesRead(), bytes);
}

// A run discarded while one of its readers hangs in a read returns at once;
// its other readers stop, the hung one ends on its own once the read comes
// back, and a run started meanwhile in the same session is not touched.
TEST(ManyReaders, DiscardedWhileOneReaderHangsLetsGoAtOnce) {
    const int threadsBefore = liveThreads();
    TempTree tree;
    std::set<std::string> paths;
    for (int d = 0; d < 8; ++d)
        for (int f = 0; f < 5; ++f)
            paths.insert(tree.fileOfSize("d" + std::to_string(d) + "/f" + std::to_string(f) + ".bin", 140000));
    const std::string hung = *paths.begin();
    ScriptedFaults faults;
    Gate gate;
    std::atomic<bool> hanging{true};
    faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
        if (hanging && p == hung && readNo == 2) gate.arriveAndWait();
        return 0;
    };
    {
        InstalledFaults installed(faults);
        OpenOnExit release(gate);
        RunSession run;
        ASSERT_TRUE(runSurvey(started(run, tree.root(), {"*.bin"}, true, readersOptions(8))));
        ASSERT_TRUE(run.startTest());
        ASSERT_TRUE(gate.waitArrived()) << "never reached the hung read";
        const auto from = Clock::now();
        run.stop();
        run.discard();
        EXPECT_LT(Clock::now() - from, 3s);  // the hung read never returns by itself

        // The next run, while the discarded one still hangs.
        hanging = false;
        TWorkThread& next = started(run, tree.root(), {"*.bin"}, true, readersOptions(8));
        ASSERT_TRUE(runSurvey(next));
        ASSERT_TRUE(runTest(run));
        gate.open();
        EXPECT_TRUE(waitForThreadsAtMost(threadsBefore + 1, 10s)) << "the discarded readers never ended";
        const Totals r = totalsOf(next);
        EXPECT_EQ(r.prFiles, 40);
        EXPECT_EQ(r.prSize, 40 * 140000);
        EXPECT_EQ(r.totalFiles, 40);
        run.discard();
        EXPECT_TRUE(waitForThreadsAtMost(threadsBefore, 10s));
    }
}

}  // namespace
}  // namespace morvick::test
