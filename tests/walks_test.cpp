// Both walks on fixture trees: what they count, what they read, and that the
// test's counts equal the survey's on an unchanged tree.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "platform/fault_hooks.h"
#include "platform/path_text.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "worker/work_thread.h"

namespace morvick::test {
namespace {

// Files: 10 + 5 + 3 + 7 bytes at the top, 100, 65,535 and 1 below.
void buildPlainTree(TempTree& t) {
    t.fileOfSize("a.txt", 10);
    t.fileOfSize("b.dat", 5);
    t.fileOfSize(".hidden.txt", 3);
    t.fileOfSize("README", 7);
    t.fileOfSize("sub1/c.txt", 100);
    t.fileOfSize("sub1/deep/d.txt", 65535);
    t.dir("sub2");
    t.fileOfSize(".hiddendir/e.txt", 1);
}

struct SurveyCase {
    const char* name;
    std::vector<std::string> masks;
    bool recursive;
    Totals expect;  // survey totals; the test must read the same
    friend void PrintTo(const SurveyCase& c, std::ostream* os) { *os << c.name; }
};

class PlainTreeWalks : public ::testing::TestWithParam<SurveyCase> {};

TEST_P(PlainTreeWalks, SurveyCountsAndTestReadsTheSame) {
    TempTree t;
    buildPlainTree(t);
    const SurveyCase& c = GetParam();
    const Totals got = runWhole(t.root(), c.masks, c.recursive);
    EXPECT_EQ(got.totalFiles, c.expect.totalFiles);
    EXPECT_EQ(got.totalSize, c.expect.totalSize);
    EXPECT_EQ(got.totalDirs, c.expect.totalDirs);
    EXPECT_EQ(got.prFiles, got.totalFiles);
    EXPECT_EQ(got.prSize, got.totalSize);
    EXPECT_EQ(got.prDirs, c.recursive ? got.totalDirs : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, PlainTreeWalks,
    ::testing::Values(
        SurveyCase{"all", {"*.*"}, true, {7, 4, 65661, 0, 0, 0}},
        SurveyCase{"txt", {"*.txt"}, true, {5, 4, 65649, 0, 0, 0}},
        // A file that two masks match is counted (and read) twice.
        SurveyCase{"allAndTxt", {"*.*", "*.txt"}, true, {12, 4, 65661 + 65649, 0, 0, 0}},
        SurveyCase{"sameTwice", {"*.txt", "*.txt"}, true, {10, 4, 2 * 65649, 0, 0, 0}},
        SurveyCase{"flat", {"*.*"}, false, {4, 0, 25, 0, 0, 0}},
        // No masks: nothing read, but every subdirectory still visited.
        SurveyCase{"noMasks", {}, true, {0, 4, 0, 0, 0, 0}},
        SurveyCase{"noMasksFlat", {}, false, {0, 0, 0, 0, 0, 0}},
        SurveyCase{"nothingMatches", {"*.none"}, true, {0, 4, 0, 0, 0, 0}},
        SurveyCase{"caseBlind", {"*.TXT", "readme"}, true, {6, 4, 65649 + 7, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SurveyWalk, StartDirectoryWithOrWithoutSeparatorIsTheSameTree) {
    TempTree t;
    buildPlainTree(t);
    EXPECT_EQ(runWhole(t.root(), {"*.*"}, true), runWhole(t.root() + platform::kDirSeparator, {"*.*"}, true));
}

TEST(SurveyWalk, AMaskThatMatchesNothingKeepsTheCurrentItem) {
    TempTree t;
    t.file("only.txt", "x");
    t.file("later/none.dat", "y");
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.txt"}, true);
    ASSERT_TRUE(runSurvey(w));
    EXPECT_EQ(w.progress().CurFile(), "only.txt");
    EXPECT_EQ(w.progress().CurDir(), t.root() + platform::kDirSeparator);
}

// Only regular files are files; links are followed; loops are counted once
// and not entered; nothing blocks on a FIFO or a socket.
TEST(SurveyWalk, SpecialFilesLinksAndLoops) {
    if (!TempTree::hasSymlinks()) GTEST_SKIP() << "this system makes no symbolic links";
    TempTree t;
    t.fileOfSize("real.bin", 1000);
    if (TempTree::hasFifosAndSockets()) {
        t.fifo("pipe");
        t.socket("sock");
    }
    t.symlink("missing-target", "dangling");
    t.symlink("real.bin", "link-to-file");      // counted, with its target's size
    t.dir("dirA/inner");
    t.fileOfSize("dirA/inner/f.txt", 20);
    t.symlink("dirA", "link-to-dir");           // entered: not an ancestor
    t.symlink("..", "dirA/back-to-root");        // an ancestor: counted, not entered
    t.symlink("..", "dirA/inner/x");             // dirA as its own grandchild
    const Totals got = runWhole(t.root(), {"*.*"}, true);
    // Files: real.bin, link-to-file, and f.txt reached through dirA and link-to-dir.
    EXPECT_EQ(got.totalFiles, 4);
    EXPECT_EQ(got.totalSize, 1000 + 1000 + 20 + 20);
    // Dirs: dirA and link-to-dir; below each of them inner and back-to-root;
    // below each inner, x.
    EXPECT_EQ(got.totalDirs, 8);
    EXPECT_EQ(got.prFiles, got.totalFiles);
    EXPECT_EQ(got.prSize, got.totalSize);
    EXPECT_EQ(got.prDirs, got.totalDirs);
}

TEST(SurveyWalk, NamesWithSpacesSeparatorsAndStrayBytes) {
    TempTree t;
    std::vector<std::string> names = {"with space.txt", "semi;colon.txt", "\xC3\xA9t\xC3\xA9.txt", "-dash.txt"};
    if (TempTree::takesAnyNameBytes()) {
        names.push_back("new\nline.txt");
        names.push_back("bad\xFF\xFE.txt");
    }
    for (const auto& n : names) t.fileOfSize(n, 3);
    t.fileOfSize("empty.txt", 0);
    t.dir("empty-dir");
    const Totals got = runWhole(t.root(), {"*.txt"}, true);
    EXPECT_EQ(got.totalFiles, static_cast<std::int64_t>(names.size()) + 1);
    EXPECT_EQ(got.totalSize, 3 * static_cast<std::int64_t>(names.size()));
    EXPECT_EQ(got.totalDirs, 1);
    EXPECT_EQ(got.prFiles, got.totalFiles);
    EXPECT_EQ(got.prSize, got.totalSize);
}

// The pattern (directory text with its separator, plus the mask) may be 250
// bytes long; 251 stops the run with the error, and the program goes on.
TEST(SurveyWalk, PatternLengthLimit) {
    TempTree t;
    const std::size_t base = t.root().size() + 1;  // root + "/"
    const std::size_t nameLength = 250 - 3 - base - 1;
    ASSERT_LT(nameLength, 256u);
    const std::string dir = t.dir(std::string(nameLength, 'n'));
    t.fileOfSize(std::string(nameLength, 'n') + "/f.txt", 4);
    ASSERT_EQ(dir.size() + 1 + 3, 250u);
    {
        RunSession run;
        TWorkThread& w = started(run, dir, {"*.*"}, false);
        ASSERT_TRUE(runSurvey(w));
        EXPECT_EQ(w.progress().TotalFiles.load(), 1);
        EXPECT_FALSE(w.progress().failed());
    }
    {
        RunSession run;
        TWorkThread& w = started(run, dir, {"*.*", "*.**"}, false);
        ASSERT_TRUE(w.waitForPhaseEnd(kPatience));
        EXPECT_TRUE(w.progress().failed());
        EXPECT_EQ(w.progress().error(), "Path above 250 characters");
        EXPECT_NE(w.state(), RunState::ReadyToTest);
        // The first mask's listing was complete before the second was measured.
        EXPECT_EQ(w.progress().TotalFiles.load(), 1);
    }
}

// Records every read of every file, by path.
class ReadRecorder : public platform::FaultHooks {
public:
    ReadRecorder() { platform::installFaultHooks(this); }
    ~ReadRecorder() override { platform::installFaultHooks(nullptr); }
    void fileOpened(const std::string& path, platform::FileHandle f) override {
        std::lock_guard g(m_);
        open_[f] = path;
    }
    void fileRead(platform::FileHandle f, std::int64_t result) override {
        std::lock_guard g(m_);
        reads_[open_[f]].push_back(result);
    }
    int openFile(const std::string& path) override {
        std::lock_guard g(m_);
        return refuse_.count(path) ? EACCES : 0;
    }
    void refuse(const std::string& path) { refuse_.insert(path); }
    std::map<std::string, std::vector<std::int64_t>> reads() {
        std::lock_guard g(m_);
        return reads_;
    }

private:
    std::mutex m_;
    std::map<platform::FileHandle, std::string> open_;
    std::map<std::string, std::vector<std::int64_t>> reads_;
    std::set<std::string> refuse_;
};

TEST(TestWalk, ReadsEachFileWholeIn65535ByteReads) {
    TempTree t;
    const std::map<std::string, std::vector<std::int64_t>> expect = {
        {t.fileOfSize("empty", 0), {0}},
        {t.fileOfSize("short", 65534), {65534}},
        {t.fileOfSize("exact", 65535), {65535, 0}},
        {t.fileOfSize("one-more", 65536), {65535, 1}},
        {t.fileOfSize("twice", 2 * 65535), {65535, 65535, 0}},
    };
    ReadRecorder rec;
    const Totals got = runWhole(t.root(), {"*.*"}, false);
    EXPECT_EQ(rec.reads(), expect);
    EXPECT_EQ(got.prFiles, 5);
    EXPECT_EQ(got.prSize, 65534 + 65535 + 65536 + 2 * 65535);
}

// A file that cannot be opened is still a processed file, read as zero bytes.
TEST(TestWalk, UnopenableFileCountsAsProcessedWithNoBytes) {
    TempTree t;
    t.fileOfSize("ok.txt", 10);
    const std::string locked = t.fileOfSize("locked.txt", 20);
    ReadRecorder rec;
    rec.refuse(locked);
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.*"}, false);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run));
    EXPECT_EQ(w.progress().TotalSize.load(), 30);
    EXPECT_EQ(w.progress().PrFiles.load(), 2);
    EXPECT_EQ(w.progress().PrSize.load(), 10);
}

// An open that raises a fault (rather than failing) is a failed open: the
// file counts, as the survey counted it, with nothing read.
TEST(TestWalk, OpenThatRaisesIsAFailedOpen) {
    struct Raising : platform::FaultHooks {
        int openFile(const std::string& p) override {
            if (p.ends_with("boom.txt")) throw std::runtime_error("fault");
            return 0;
        }
    } hooks;
    TempTree t;
    t.fileOfSize("boom.txt", 10);
    t.fileOfSize("fine.txt", 10);
    platform::installFaultHooks(&hooks);
    const Totals got = runWhole(t.root(), {"*.*"}, false);
    platform::installFaultHooks(nullptr);
    EXPECT_EQ(got.totalFiles, 2);
    EXPECT_EQ(got.prFiles, 2);
    EXPECT_EQ(got.prSize, 10);
}

TEST(TestWalk, TimingsAndCurrentItemOfTheLastFile) {
    TempTree t;
    t.fileOfSize("z.bin", 70000);
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.*"}, false);
    ASSERT_TRUE(runSurvey(w));
    EXPECT_EQ(w.progress().CurSize.load(), 0);  // the survey leaves it alone
    ASSERT_TRUE(runTest(run));
    const ProgressRecord& p = w.progress();
    EXPECT_EQ(p.CurSize.load(), 70000);
    EXPECT_EQ(p.CurRead.load(), 70000);
    EXPECT_EQ(p.CurFile(), "z.bin");
    auto last = w.progress().takeLastFile();
    ASSERT_TRUE(last);
    EXPECT_NE(last->start, 0u);
    EXPECT_GE(last->end, last->start);
    EXPECT_EQ(last->size, 70000);
    EXPECT_FALSE(w.progress().takeLastFile());  // taking clears it
    EXPECT_EQ(w.fileTimes().count(), 1u);
}

}  // namespace
}  // namespace morvick::test

namespace morvick::test {
namespace {

// The program's own files are known by what they are, not by their name: a
// log named through a link to its directory, and a history added once the
// survey was over, are left out of both walks all the same.
TEST(OwnFiles, LeftOutOfBothWalksWhateverPathNamesThem) {
    if (!TempTree::hasSymlinks()) GTEST_SKIP() << "no symlinks here";
    TempTree tree;
    tree.fileOfSize("a.bin", 100);
    tree.fileOfSize("logs/b.bin", 10);
    tree.fileOfSize("logs/run.csv", 7);
    tree.fileOfSize("sub/history.jsonl", 3);
    TempTree elsewhere;
    const std::string link = elsewhere.symlink(tree.path("logs"), "to-logs");
    auto own = std::make_shared<OwnFiles>();
    own->add(link + platform::kDirSeparator + "run.csv");
    WorkOptions o;
    o.ownFiles = own;
    RunSession run;
    TWorkThread& w = started(run, tree.root(), {"*.*"}, true, o);
    ASSERT_TRUE(runSurvey(w));
    own->add(tree.path("sub/history.jsonl"));
    ASSERT_TRUE(runTest(run));
    // The history, counted by the survey before it was known, is taken off
    // its totals when the test leaves it out.
    const Totals t = totalsOf(w);
    EXPECT_EQ(t.totalFiles, 2);
    EXPECT_EQ(t.totalSize, 110);
    EXPECT_EQ(t.prFiles, 2);
    EXPECT_EQ(t.prSize, 110);
}

}  // namespace
}  // namespace morvick::test
