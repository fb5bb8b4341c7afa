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

// The failure list's heading says what its rows count (operations, so an
// item met in both walks is two rows) and which items they are.
TEST(FailureListHeading, CountsOperationsAndNamesTheItemsByWalk) {
    struct Case {
        FailureCounts counts;
        std::int64_t listed;
        const char* text;
    } const cases[] = {
        {{0, 0, 0, 0, 0}, 0, "Nothing has failed."},
        {{11, 3, 0, 3, 5}, 11, "11 failed operations: 3 directories in both walks, 5 files."},
        {{1, 0, 0, 0, 1}, 1, "1 failed operation: 1 file."},
        {{2, 2, 0, 0, 0}, 2, "2 failed operations: 2 directories in the survey."},
        {{5, 2, 0, 3, 0}, 5, "5 failed operations: 2 directories in the survey, 3 in the read test."},
        {{2, 0, 1, 0, 1}, 2, "2 failed operations: 1 file in both walks."},
        {{1003, 0, 0, 0, 1003}, 1000, "1003 failed operations: 1003 files; 1000 listed, 3 more counted but not kept."},
        // A list that holds more than the count it was given trusts its rows.
        {{0, 0, 0, 0, 0}, 2, "2 failed operations."},
    };
    for (const Case& c : cases) EXPECT_EQ(failureListHeading(c.counts, c.listed), c.text) << c.text;
    NumberForms dotted;
    dotted.count = [](std::int64_t n) { return n >= 1000 ? std::to_string(n / 1000) + "." + std::to_string(n % 1000 + 1000).substr(1) : std::to_string(n); };
    EXPECT_EQ(failureListHeading({1003, 0, 0, 0, 1003}, 1000, dotted),
              "1.003 failed operations: 1.003 files; 1.000 listed, 3 more counted but not kept.");
}

}  // namespace
}  // namespace morvick::test
