// The tree changes under the run: between the survey and the test, between
// the test's listing and its open, and in the middle of a file. The test
// reads what is there now, never blocks, and always completes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <atomic>
#include <functional>
#include <optional>

#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
namespace fs = std::filesystem;

constexpr std::int64_t kTarget = 200000;
constexpr std::int64_t kOther = 5000;
constexpr std::int64_t kSubFile = 70000;

struct ChangingTree {
    TempTree tree;
    std::string target, other, sub, subFile;
    ChangingTree() {
        target = tree.fileOfSize("target.bin", kTarget);
        other = tree.fileOfSize("other.bin", kOther);
        sub = tree.dir("sub");
        subFile = tree.fileOfSize("sub/inner.bin", kSubFile);
    }
    static constexpr std::int64_t kFiles = 3;
    static constexpr std::int64_t kBytes = kTarget + kOther + kSubFile;
};

void append(const std::string& path, std::int64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string chunk(static_cast<std::size_t>(bytes), 'g');
    ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    ::close(fd);
}

// A whole run with `between` applied after the survey, before Start.
// failures, when given, gets the number of failures recorded.
Totals runChangedBetween(const std::string& root, const std::function<void()>& between,
                         ScriptedFaults* faults = nullptr, std::int64_t* failures = nullptr) {
    std::optional<InstalledFaults> installed;
    if (faults) installed.emplace(*faults);
    RunSession run;
    TWorkThread& w = started(run, root, {"*.*"}, true);
    EXPECT_TRUE(runSurvey(w));
    between();
    EXPECT_TRUE(runTest(run)) << "the test did not complete";
    EXPECT_FALSE(w.progress().failed()) << w.progress().error();
    if (failures) *failures = w.progress().Failures.total();
    return totalsOf(w);
}

TEST(ChangedBetweenPhases, FileThatVanishesIsNotRead) {
    ChangingTree t;
    const Totals r = runChangedBetween(t.tree.root(), [&] { fs::remove(t.target); });
    EXPECT_EQ(r.totalFiles, ChangingTree::kFiles);
    EXPECT_EQ(r.totalSize, ChangingTree::kBytes);
    EXPECT_EQ(r.prFiles, ChangingTree::kFiles - 1);
    EXPECT_EQ(r.prSize, ChangingTree::kBytes - kTarget);
    EXPECT_EQ(r.prDirs, 1);
}

TEST(ChangedBetweenPhases, FileThatShrinksOrGrowsIsReadToItsPresentEnd) {
    for (std::int64_t newSize : {std::int64_t{0}, std::int64_t{1}, std::int64_t{65535}, std::int64_t{65536},
                                 kTarget + 1, 3 * kTarget}) {
        SCOPED_TRACE(newSize);
        ChangingTree t;
        const Totals r = runChangedBetween(t.tree.root(), [&] {
            if (newSize < kTarget) ASSERT_EQ(::truncate(t.target.c_str(), newSize), 0);
            else append(t.target, newSize - kTarget);
        });
        EXPECT_EQ(r.totalSize, ChangingTree::kBytes);
        EXPECT_EQ(r.prFiles, ChangingTree::kFiles);
        EXPECT_EQ(r.prSize, ChangingTree::kBytes - kTarget + newSize);
    }
}

TEST(ChangedBetweenPhases, DirectoryRemovedOrReplacedByAFileIsLeftOut) {
    for (bool replaceWithFile : {false, true}) {
        SCOPED_TRACE(replaceWithFile);
        ChangingTree t;
        const Totals r = runChangedBetween(t.tree.root(), [&] {
            fs::remove_all(t.sub);
            if (replaceWithFile) t.tree.fileOfSize("sub", 10);
        });
        EXPECT_EQ(r.totalDirs, 1);
        EXPECT_EQ(r.prDirs, 0);
        EXPECT_EQ(r.prFiles, ChangingTree::kFiles - 1 + (replaceWithFile ? 1 : 0));
        EXPECT_EQ(r.prSize, ChangingTree::kBytes - kSubFile + (replaceWithFile ? 10 : 0));
    }
}

// Between the test's listing and the open of the file: what a share gives
// when another client works on the same folder.
struct OpenTimeChange {
    const char* name;
    void (*change)(ChangingTree&);
    // A file that is gone is a failed open; something that is not a file in
    // its place is not read and is no failure.
    std::int64_t failures;
};

class ChangedAtOpen : public ::testing::TestWithParam<OpenTimeChange> {};

TEST_P(ChangedAtOpen, FileCountsWithNothingReadAndNothingBlocks) {
    ChangingTree t;
    ScriptedFaults faults;
    bool changed = false;
    faults.onOpenFile = [&](const std::string& p) {
        if (p == t.target && !changed) {
            changed = true;
            GetParam().change(t);
        }
        return 0;
    };
    std::int64_t failures = -1;
    const Totals r = runChangedBetween(t.tree.root(), [] {}, &faults, &failures);
    ASSERT_TRUE(changed);
    EXPECT_EQ(failures, GetParam().failures);
    EXPECT_EQ(r.prFiles, ChangingTree::kFiles);
    EXPECT_EQ(r.prSize, ChangingTree::kBytes - kTarget);
    EXPECT_EQ(faults.bytesReadOf(t.target), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, ChangedAtOpen,
    ::testing::Values(
        OpenTimeChange{"Removed", [](ChangingTree& t) { fs::remove(t.target); }, 1},
        // A FIFO with no writer would block a plain open or read for ever.
        OpenTimeChange{"ReplacedByFifo",
                       [](ChangingTree& t) {
                           fs::remove(t.target);
                           ASSERT_EQ(::mkfifo(t.target.c_str(), 0644), 0);
                       },
                       0},
        OpenTimeChange{"ReplacedByDirectory",
                       [](ChangingTree& t) {
                           fs::remove(t.target);
                           fs::create_directory(t.target);
                       },
                       0},
        OpenTimeChange{"ReplacedByDanglingLink",
                       [](ChangingTree& t) {
                           fs::remove(t.target);
                           fs::create_symlink(t.tree.path("gone"), t.target);
                       },
                       1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChangedMidFile, ShrinkOrGrowWhileReadingIsReadToThePresentEnd) {
    struct Case {
        std::int64_t sizeAfterFirstRead;
    };
    for (const Case c : {Case{65535}, Case{70000}, Case{kTarget + 100000}}) {
        SCOPED_TRACE(c.sizeAfterFirstRead);
        ChangingTree t;
        ScriptedFaults faults;
        faults.onFileRead = [&](const std::string& p, std::int64_t) {
            if (p != t.target || faults.bytesReadOf(p) != 65535) return;
            if (c.sizeAfterFirstRead < kTarget) ASSERT_EQ(::truncate(p.c_str(), c.sizeAfterFirstRead), 0);
            else append(p, c.sizeAfterFirstRead - kTarget);
        };
        const Totals r = runChangedBetween(t.tree.root(), [] {}, &faults);
        EXPECT_EQ(faults.bytesReadOf(t.target), c.sizeAfterFirstRead);
        EXPECT_EQ(r.prSize, ChangingTree::kBytes - kTarget + c.sizeAfterFirstRead);
        EXPECT_EQ(r.prFiles, ChangingTree::kFiles);
    }
}

// A subdirectory that goes or changes after its parent listed it and before
// the walk enters it.
struct WalkChange {
    const char* name;
    void (*change)(ChangingTree&);
    int listError;  // what entering it is recorded as; 0: no failure (a loop not entered)
};

class ChangedMidWalk : public ::testing::TestWithParam<std::tuple<WalkChange, bool>> {};

TEST_P(ChangedMidWalk, SubdirectoryCountedButNotEntered) {
    const auto& [change, duringSurvey] = GetParam();
    ChangingTree t;
    ScriptedFaults faults;
    const std::string subText = t.sub + "/";
    std::atomic<bool> inTest{false};
    bool changed = false;
    faults.onOpenDirectory = [&](const std::string& d) {
        if (d == subText && !changed && inTest != duringSurvey) {
            changed = true;
            change.change(t);
        }
        return 0;
    };
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, t.tree.root(), {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    inTest = true;
    ASSERT_TRUE(runTest(run)) << "the test did not complete";
    ASSERT_TRUE(changed);
    const Totals r = totalsOf(w);
    const FailureRecord& failures = w.progress().Failures;
    if (change.listError == 0) {
        EXPECT_EQ(failures.total(), 0);
    } else {
        // Once, in the walk that met the change: the next walk's listing no
        // longer shows a directory there.
        ASSERT_EQ(failures.total(), 1);
        EXPECT_EQ(failures.kept(0).phase, duringSurvey ? WalkPhase::Survey : WalkPhase::Test);
        EXPECT_EQ(failures.kept(0).path, subText);
        EXPECT_EQ(failures.kept(0).op, FailedOp::List);
        EXPECT_EQ(failures.kept(0).code, change.listError);
    }
    if (duringSurvey) {
        // Counted by the parent's listing, its files lost with it.
        EXPECT_EQ(r.totalDirs, 1);
        EXPECT_EQ(r.totalFiles, ChangingTree::kFiles - 1);
        EXPECT_EQ(r.totalSize, ChangingTree::kBytes - kSubFile);
        // The test then reads the tree as it is now, as a fresh run would.
        platform::installFaultHooks(nullptr);
        const Totals fresh = runWhole(t.tree.root(), {"*.*"}, true);
        EXPECT_EQ(r.prFiles, fresh.totalFiles);
        EXPECT_EQ(r.prDirs, fresh.totalDirs);
        EXPECT_EQ(r.prSize, fresh.totalSize);
    } else {
        EXPECT_EQ(r.totalFiles, ChangingTree::kFiles);
        EXPECT_EQ(r.prDirs, 1);
        EXPECT_EQ(r.prFiles, ChangingTree::kFiles - 1);
        EXPECT_EQ(r.prSize, ChangingTree::kBytes - kSubFile);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedMidWalk,
    ::testing::Combine(
        ::testing::Values(WalkChange{"Removed", [](ChangingTree& t) { fs::remove_all(t.sub); }, ENOENT},
                          WalkChange{"ReplacedByFile",
                                     [](ChangingTree& t) {
                                         fs::remove_all(t.sub);
                                         t.tree.file("sub", "x");
                                     },
                                     ENOTDIR},
                          // Renamed aside and a link to the start put in its
                          // place: entering it would walk the tree again.
                          WalkChange{"ReplacedByLinkToStart",
                                     [](ChangingTree& t) {
                                         fs::rename(t.sub, t.tree.path("moved"));
                                         fs::create_directory_symlink(t.tree.root(), t.sub);
                                     },
                                     0}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "InSurvey" : "InTest");
    });

}  // namespace
}  // namespace morvick::test

namespace morvick::test {
namespace {

// A share that went away between the walks leaves its bare mount point, an
// empty directory, where the surveyed tree was: the test must not walk it
// and report "0 processed" as a clean run.
TEST(ChangedBetweenPhases, StartDirectoryReplacedStopsTheTestWithAFailure) {
    ChangingTree t;
    const std::string root = t.tree.root();
    const std::string away = root + ".away";
    RunSession run;
    TWorkThread& w = started(run, root, {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_EQ(::rename(root.c_str(), away.c_str()), 0);
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    ::mknod((root + "/stray").c_str(), S_IFREG | 0644, 0);  // something the test could read
    const bool completed = runTest(run);
    const Totals r = totalsOf(w);
    const std::vector<Failure> failed = w.progress().Failures.keptCopy();
    fs::remove_all(root);
    ASSERT_EQ(::rename(away.c_str(), root.c_str()), 0);

    EXPECT_TRUE(completed);
    EXPECT_FALSE(w.progress().failed());
    EXPECT_EQ(r.totalFiles, ChangingTree::kFiles);
    EXPECT_EQ(r.prFiles, 0);
    EXPECT_EQ(r.prDirs, 0);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].phase, WalkPhase::Test);
    EXPECT_EQ(failed[0].path, root + "/");
    EXPECT_EQ(failed[0].error, "the start directory is no longer the surveyed one: the share went away?");
}

}  // namespace
}  // namespace morvick::test
