// Everything a real disk holds besides plain files: special files, links of
// every kind, loops, awkward names, empty directories. Nothing that is not a
// regular file is ever opened, nothing blocks, loops are not followed, and
// the test's counts equal the survey's.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

struct AwkwardTree {
    TempTree tree;
    bool haveDevice = false;
    std::set<std::string> neverOpen;  // full paths

    std::int64_t files = 0, bytes = 0, dirs = 0;

    void plain(std::string_view rel, std::int64_t size) {
        tree.fileOfSize(rel, size);
        ++files;
        bytes += size;
    }

    AwkwardTree() {
        plain("plain.txt", 10);
        plain("with space.txt", 11);
        plain("new\nline.txt", 12);
        plain("semi;colon.txt", 13);
        plain("\xff\xfe-not-utf8-\xe9.txt", 14);
        plain("no-dot", 15);  // "*.*" matches a name without a dot
        plain(".hidden", 16);
        plain("empty.txt", 0);
        tree.symlink("plain.txt", "to-plain.lnk");  // a link to a file is that file
        ++files;
        bytes += 10;

        neverOpen.insert(tree.fifo("pipe.fifo"));
        neverOpen.insert(tree.socket("sock.s"));
        neverOpen.insert(tree.symlink(tree.path("missing"), "dangling.lnk"));
        neverOpen.insert(tree.symlink("pipe.fifo", "to-fifo.lnk"));
        neverOpen.insert(tree.symlink("loop-b.lnk", "loop-a.lnk"));
        neverOpen.insert(tree.symlink("loop-a.lnk", "loop-b.lnk"));
        const std::string dev = tree.path("null.dev");
        if (::mknod(dev.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0) {
            haveDevice = true;
            neverOpen.insert(dev);
        }

        tree.dir("empty-dir");
        tree.dir("empty-outer/empty-inner");
        dirs += 3;

        tree.dir("sub");
        ++dirs;
        plain("sub/inner.bin", 70000);
        tree.symlink("..", "sub/up.lnk");   // its parent, the start: an ancestor
        tree.symlink(".", "sub/self.lnk");  // itself
        dirs += 2;                          // counted, not entered

        // a/b/back is a again: a directory that is its own grandchild.
        tree.dir("a/b");
        dirs += 2;
        plain("a/b/leaf.txt", 5);
        tree.symlink("../../a", "a/b/back");
        ++dirs;

        // A link to a directory that is not an ancestor is walked like the
        // directory itself: its files are counted and read again.
        tree.symlink("sub", "sub-again");
        ++dirs;
        files += 1;
        bytes += 70000;
        dirs += 2;  // sub-again/up.lnk, sub-again/self.lnk
    }
};

class RecordingOpens : public ScriptedFaults {
public:
    RecordingOpens() {
        onOpenFile = [this](const std::string& p) {
            std::lock_guard g(m);
            tried.insert(p);
            return 0;
        };
    }
    std::mutex m;
    std::set<std::string> tried;
};

TEST(AwkwardTree, CountsAreExactAndTheTestMatchesTheSurvey) {
    AwkwardTree t;
    if (!t.haveDevice) std::cout << "[ note ] mknod refused: no device node in the tree\n";
    RecordingOpens opens;
    InstalledFaults installed(opens);
    RunSession run;
    TWorkThread& w = started(run, t.tree.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run)) << "the test hung or failed: something blocked";
    const Totals r = totalsOf(w);

    EXPECT_EQ(r.totalFiles, t.files);
    EXPECT_EQ(r.totalSize, t.bytes);
    EXPECT_EQ(r.totalDirs, t.dirs);
    EXPECT_EQ(r.prFiles, r.totalFiles);
    EXPECT_EQ(r.prSize, r.totalSize);
    EXPECT_EQ(r.prDirs, r.totalDirs);
    EXPECT_EQ(opens.bytesRead(), r.prSize);
    EXPECT_EQ(opens.totalOpens(), r.prFiles);
    for (const std::string& p : t.neverOpen) EXPECT_EQ(opens.tried.count(p), 0u) << "tried to open " << p;
    // Special files, dangling links and loops not entered are no failures.
    EXPECT_EQ(w.progress().Failures.total(), 0) << w.progress().Failures.kept(0).path;
}

// Masks aimed straight at the special files still pick nothing.
TEST(AwkwardTree, MasksNamingSpecialFilesCountNothing) {
    AwkwardTree t;
    RecordingOpens opens;
    InstalledFaults installed(opens);
    RunSession run;
    TWorkThread& w = started(run, t.tree.root(), {"pipe*", "sock.s", "null.dev", "dangling.lnk", "to-fifo.lnk", "loop-?.lnk"},
                  false);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run));
    const Totals r = totalsOf(w);
    EXPECT_EQ(r.totalFiles, 0);
    EXPECT_EQ(r.prFiles, 0);
    EXPECT_TRUE(opens.tried.empty());
    EXPECT_EQ(w.progress().Failures.total(), 0);
}

TEST(AwkwardTree, NamesComeThroughAsTheirBytes) {
    TempTree tree;
    const std::string name = "a\nb;c d\xff\xc3(.txt";
    tree.fileOfSize(name, 3);
    RunSession run;
    TWorkThread& w = started(run, tree.root(), {"*.txt"}, false);
    ASSERT_TRUE(runSurvey(w));
    EXPECT_EQ(w.progress().CurFile(), name);
    ASSERT_TRUE(runTest(run));
    EXPECT_EQ(w.progress().CurFile(), name);
    EXPECT_EQ(totalsOf(w).prSize, 3);
}

TEST(AwkwardTree, TreeOfEmptyDirectoriesOnly) {
    TempTree tree;
    tree.dir("x/y/z");
    tree.dir("x/w");
    tree.dir("v");
    for (const auto& masks : {std::vector<std::string>{"*.*"}, std::vector<std::string>{}}) {
        const Totals r = runWhole(tree.root(), masks, true);
        EXPECT_EQ(r.totalDirs, 5);
        EXPECT_EQ(r.prDirs, 5);
        EXPECT_EQ(r.totalFiles, 0);
        EXPECT_EQ(r.prFiles, 0);
    }
}

}  // namespace
}  // namespace morvick::test
