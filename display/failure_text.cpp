/*
 * Words a run's failures for people. failurePath and failureLine share shownPath, which drops a
 * listed directory's trailing separator, and each then escapes the text in its own way.
 * failureCounts copies the record's counts for each walk, and failureSummary words those counts
 * walk by walk.
 */
#include "display/failure_text.h"

#include "platform/path_text.h"
#include "display/number_forms.h"
#include "text/utf8.h"

namespace morvick {
namespace {

std::string counted(std::int64_t n, const char* one, const char* many) {
    return NumberForms{}.countOf(n, one, many);
}

// Gives "" when both counts are zero, so failureSummary leaves that walk out; dirs 1 and files 3
// give the two counts joined by " and ", then " in the read test".
std::string walkPart(std::int64_t dirs, std::int64_t files, const char* walk) {
    std::string s;
    if (dirs) s = counted(dirs, "directory", "directories");
    if (files) s += (s.empty() ? "" : " and ") + counted(files, "file", "files");
    return s.empty() ? s : s + " in the " + walk;
}

// Returns a view into f.path, so it is only good while f lives.
std::string_view shownPath(const Failure& f) {
    std::string_view p = f.path;
    // "/" and "C:\" keep theirs: without it they would name something else.
    if (f.op == FailedOp::List && p.size() > 1 && p.back() == platform::kDirSeparator && p[p.size() - 2] != ':')
        p.remove_suffix(1);
    return p;
}

}  // namespace

std::string failurePath(const Failure& f) { return escapeInvalidUtf8(shownPath(f)); }

std::string failureLine(const Failure& f) {
    return "cannot " + std::string(failedOpName(f.op)) + " '" + printableText(shownPath(f)) + "': " +
           printableText(f.error);
}

FailureCounts failureCounts(const FailureRecord& r) {
    FailureCounts c;
    c.total = r.total();
    c.surveyDirs = r.failedDirectories(WalkPhase::Survey);
    c.surveyFiles = r.failedFiles(WalkPhase::Survey);
    c.testDirs = r.failedDirectories(WalkPhase::Test);
    c.testFiles = r.failedFiles(WalkPhase::Test);
    return c;
}

std::string failureSummary(const FailureCounts& c) {
    const std::string survey = walkPart(c.surveyDirs, c.surveyFiles, "survey");
    const std::string test = walkPart(c.testDirs, c.testFiles, "read test");
    if (survey.empty()) return test;
    if (test.empty()) return survey;
    return survey + ", " + test;
}

}  // namespace morvick
