/*
 * Puts failure counts in plain words for a status line and for a failure list's heading. For the
 * status text, each kind is the survey's count before the test starts. After the test starts, each
 * kind is the larger of the survey's and the test's counts. The heading names each kind by the
 * walk it failed in, and adds how many failures were counted beyond those listed.
 */
#include "display/failure_count_text.h"

#include <algorithm>

namespace morvick {
namespace {

std::string counted(std::int64_t n, const char* one, const char* many, const char* what) {
    // Only a count of exactly 1 takes the singular.
    return std::to_string(n) + " " + (n == 1 ? one : many) + " " + what;
}

}  // namespace

std::string failureCountText(std::int64_t directories, std::int64_t files) {
    std::string out;
    // A count of 0 or below is left out, and with both left out the result is empty.
    if (directories > 0) out = counted(directories, "directory", "directories", "unlistable");
    if (files > 0) {
        if (!out.empty()) out += ", ";
        out += counted(files, "file", "files", "unreadable");
    }
    return out;
}

std::string failureCountText(const FailureCounts& c, bool testStarted) {
    if (!testStarted) return failureCountText(c.surveyDirs, c.surveyFiles);
    // With 2 files failing in the survey and 3 in the test, this gives "3 files unreadable", not
    // 5.
    return failureCountText(std::max(c.surveyDirs, c.testDirs), std::max(c.surveyFiles, c.testFiles));
}

std::string failureCountText(const FailureRecord& record, bool testStarted) {
    return failureCountText(failureCounts(record), testStarted);
}

namespace {

// "1 directory in both walks", "2 files in the survey, 3 in the read test",
// "5 files" (files fail in the read test, as a rule); empty for none.
std::string perWalk(std::int64_t survey, std::int64_t test, const char* one, const char* many, bool testIsUsual,
                    const NumberForms& n) {
    const auto of = [&](std::int64_t k) { return n.countOf(k) + " " + (k == 1 ? one : many); };
    // Three directories in each walk give "3 directories in both walks". For files, `testIsUsual`
    // drops the walk's name, so 5 files failing only in the test give "5 files".
    if (survey > 0 && survey == test) return of(survey) + " in both walks";
    if (survey > 0 && test > 0) return of(survey) + " in the survey, " + n.countOf(test) + " in the read test";
    if (survey > 0) return of(survey) + " in the survey";
    if (test > 0) return of(test) + (testIsUsual ? "" : " in the read test");
    return {};
}

}  // namespace

std::string failureListHeading(const FailureCounts& c, std::int64_t listed, const NumberForms& n) {
    // The total is never below the rows listed. With 11 counted and 10 listed, the heading ends ";
    // 10 listed, 1 more counted but not kept.".
    const std::int64_t total = std::max(c.total, listed);
    if (total <= 0) return "Nothing has failed.";
    std::string out = n.countOf(total) + (total == 1 ? " failed operation" : " failed operations");
    std::string kinds = perWalk(c.surveyDirs, c.testDirs, "directory", "directories", false, n);
    const std::string files = perWalk(c.surveyFiles, c.testFiles, "file", "files", true, n);
    if (!files.empty()) kinds += (kinds.empty() ? "" : ", ") + files;
    if (!kinds.empty()) out += ": " + kinds;
    if (total > listed)
        out += "; " + n.countOf(listed) + " listed, " + n.countOf(total - listed) + " more counted but not kept";
    return out + ".";
}

}  // namespace morvick
