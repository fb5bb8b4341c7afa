// The failure count as the status bar words it, and which walk's counts it
// takes before and after the test has started.

#include <gtest/gtest.h>

#include "display/failure_count_text.h"

namespace morvick::test {
namespace {

TEST(FailureCountText, WordsEachKindWithItsNumber) {
    struct Case {
        std::int64_t dirs, files;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, ""},
        {0, 1, "1 file unreadable"},
        {0, 3, "3 files unreadable"},
        {1, 0, "1 directory unlistable"},
        {2, 0, "2 directories unlistable"},
        {1, 3, "1 directory unlistable, 3 files unreadable"},
        {12, 1, "12 directories unlistable, 1 file unreadable"},
        {-1, -5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(failureCountText(c.dirs, c.files), c.text) << c.dirs << " " << c.files;
}

TEST(FailureCountText, TheTestsWalkDoesNotNameAnItemTwice) {
    FailureRecord r;
    r.add(WalkPhase::Survey, FailedOp::List, "/t/locked/", 13, "Permission denied");
    r.add(WalkPhase::Survey, FailedOp::Stat, "/t/a", 5, "Input/output error");
    EXPECT_EQ(failureCountText(r, false), "1 directory unlistable, 1 file unreadable");
    // The test has started and not reached them yet: still shown.
    EXPECT_EQ(failureCountText(r, true), "1 directory unlistable, 1 file unreadable");
    // Met again by the test, and two more files that only the test found.
    r.add(WalkPhase::Test, FailedOp::List, "/t/locked/", 13, "Permission denied");
    r.add(WalkPhase::Test, FailedOp::Open, "/t/a", 5, "Input/output error");
    r.add(WalkPhase::Test, FailedOp::Read, "/t/b", 5, "Input/output error");
    r.add(WalkPhase::Test, FailedOp::Read, "/t/c", 5, "Input/output error");
    EXPECT_EQ(failureCountText(r, true), "1 directory unlistable, 3 files unreadable");
    EXPECT_EQ(failureCountText(r, false), "1 directory unlistable, 1 file unreadable");
}

}  // namespace
}  // namespace morvick::test
