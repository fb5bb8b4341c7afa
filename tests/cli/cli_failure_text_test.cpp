// The CLI's wording of failures: the stderr line of each and the report's
// closing line.

#include <gtest/gtest.h>

#include "display/failure_text.h"

namespace morvick::cli {
namespace {

Failure failure(FailedOp op, std::string path, std::string error = "Input/output error") {
    return Failure{std::move(path), op, WalkPhase::Test, 5, std::move(error)};
}

TEST(CliFailureText, OneLinePerFailureWithTheVerbOfItsOperation) {
    EXPECT_EQ(failureLine(failure(FailedOp::Read, "/s/a.bin")), "cannot read '/s/a.bin': Input/output error");
    EXPECT_EQ(failureLine(failure(FailedOp::Open, "/s/b", "Permission denied")),
              "cannot open '/s/b': Permission denied");
    EXPECT_EQ(failureLine(failure(FailedOp::Stat, "/s/c")), "cannot stat '/s/c': Input/output error");
    EXPECT_EQ(failureLine(failure(FailedOp::Evict, "/s/d")), "cannot evict '/s/d': Input/output error");
    // A directory is named without the separator of its directory text.
    EXPECT_EQ(failureLine(failure(FailedOp::List, "/s/sub/")), "cannot list '/s/sub': Input/output error");
    EXPECT_EQ(failureLine(failure(FailedOp::List, "/")), "cannot list '/': Input/output error");
    // Names are bytes: what is not UTF-8 is escaped, never written raw.
    EXPECT_EQ(failureLine(failure(FailedOp::Read, "/s/\xff.bin")),
              "cannot read '/s/\\xFF.bin': Input/output error");
    // Nor a control that would steer the terminal or break the line; the
    // JSON's path keeps the bytes.
    EXPECT_EQ(failureLine(failure(FailedOp::Open, "/s/a\x1b[2Jb\rc\nd/", "Permission denied")),
              "cannot open '/s/a\\x1B[2Jb\\rc\\nd/': Permission denied");
    EXPECT_EQ(failureLine(failure(FailedOp::List, "/s/\t/")), "cannot list '/s/\\t': Input/output error");
    EXPECT_EQ(failurePath(failure(FailedOp::Open, "/s/a\nb")), "/s/a\nb");
}

TEST(CliFailureText, SummaryNamesWhatFailedInEachWalk) {
    EXPECT_EQ(failureSummary({}), "");
    EXPECT_EQ(failureSummary({3, 0, 0, 0, 3}), "3 files in the read test");
    EXPECT_EQ(failureSummary({1, 1, 0, 0, 0}), "1 directory in the survey");
    EXPECT_EQ(failureSummary({2, 0, 1, 0, 1}), "1 file in the survey, 1 file in the read test");
    EXPECT_EQ(failureSummary({1500, 1, 0, 2, 1200}),
              "1 directory in the survey, 2 directories and 1200 files in the read test");
}

}  // namespace
}  // namespace morvick::cli
