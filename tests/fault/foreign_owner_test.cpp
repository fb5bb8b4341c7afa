// A tree that belongs to someone else, read by a user who may not open it
// with O_NOATIME (the usual case of a user on a shared disk or share): the
// opens fall back to plain ones and the run reads everything. Run in a child
// that takes an unprivileged uid, where the machine has one and the test may
// change to it (as root).

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <optional>

#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

// Exit codes of the child.
enum Child : int { kRead = 0, kNoUid = 10, kSurveyFailed = 11, kTestFailed = 12, kFiguresWrong = 13 };

int runAs(const passwd& user, const std::string& root, std::int64_t files, std::int64_t bytes,
          std::int64_t failures = 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) return kNoUid;
    RunSession run;
    const TWorkThread& w = started(run, root, {"*.*"}, true);
    if (!runSurvey(w)) return kSurveyFailed;
    if (!run.startTest() || !waitForState(w, RunState::Completed)) return kTestFailed;
    const Totals t = totalsOf(w);
    if (t.totalFiles != files || t.prFiles != files || t.prSize != bytes || w.progress().failed() ||
        w.progress().Failures.total() != failures)
        return kFiguresWrong;
    return kRead;
}

// The unprivileged user to run as; empty (the test skips) where there is none.
std::optional<passwd> unprivilegedUser() {
    if (::geteuid() != 0) {
        std::cout << "[ skip ] needs root to run a child as another user\n";
        return std::nullopt;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0) {
        std::cout << "[ skip ] no unprivileged user \"nobody\" on this machine\n";
        return std::nullopt;
    }
    return *nobody;
}

struct ForeignTree {
    TempTree t;
    ForeignTree() {
        t.fileOfSize("a.bin", 70'000);
        t.fileOfSize("sub/b.bin", 10);
        // Readable by everyone, owned by root: O_NOATIME is refused to others.
        for (const std::string& p : {t.root(), t.path("sub"), t.path("a.bin"), t.path("sub/b.bin")})
            EXPECT_EQ(::chmod(p.c_str(), 0755), 0) << p;
    }
};

TEST(ForeignOwner, NoAtimeRefusedFallsBackToAPlainOpen) {
    const std::optional<passwd> user = unprivilegedUser();
    if (!user) GTEST_SKIP();
    ForeignTree f;
    TempTree& t = f.t;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(runAs(*user, t.root(), 2, 70'010));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died, status " << status;
    if (WEXITSTATUS(status) == kNoUid) {
        std::cout << "[ skip ] could not change to user \"nobody\"\n";
        GTEST_SKIP();
    }
    EXPECT_EQ(WEXITSTATUS(status), kRead) << "see the exit codes in the test";
}

// A directory that others may list (r--) but not enter: the survey's look-up
// of its file fails, and so does the test's open. The survey leaves the file
// out, and so must the test: each walk names it once, neither counts it.
TEST(ForeignOwner, DirectoryListableButNotEnterableCountsAlikeInBothWalks) {
    const std::optional<passwd> user = unprivilegedUser();
    if (!user) GTEST_SKIP();
    ForeignTree f;
    TempTree& t = f.t;
    t.fileOfSize("locked/c.bin", 500);
    ASSERT_EQ(::chmod(t.path("locked").c_str(), 0744), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(runAs(*user, t.root(), 2, 70'010, 2));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(t.path("locked").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died, status " << status;
    if (WEXITSTATUS(status) == kNoUid) {
        std::cout << "[ skip ] could not change to user \"nobody\"\n";
        GTEST_SKIP();
    }
    EXPECT_EQ(WEXITSTATUS(status), kRead) << "see the exit codes in the test";
}

}  // namespace
}  // namespace morvick::test
