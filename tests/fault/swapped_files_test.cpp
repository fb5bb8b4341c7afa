// Files swapped between the walks: two surveyed files removed and two new
// ones made while the run waits for Start. The report's changed block names
// the surveyed files that the test did not find and the files it read that
// the survey had not counted, with one reader and with several; a tree left
// alone has neither.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "display/run_report.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

RunResult runOf(TempTree& t, int readers, bool swap, std::vector<std::string>& gone,
                std::vector<std::string>& made) {
    WorkOptions options;
    options.readers = readers;
    RunSession run;
    TWorkThread& w = started(run, t.root(), {"*.*"}, true, options);
    EXPECT_TRUE(runSurvey(w));
    if (swap) {
        gone = {t.path("a1.bin"), t.path("sub/b1.bin")};
        for (const std::string& p : gone) EXPECT_EQ(std::remove(p.c_str()), 0) << p;
        made = {t.fileOfSize("new1.bin", 100), t.fileOfSize("sub/new2.bin", 200)};
    }
    EXPECT_TRUE(runTest(run));
    RunResult r;
    r.testStarted = true;
    static_cast<RunCounts&>(r) = countsOf(w);
    collectFinal(w, r);
    return r;
}

TEST(SwappedFiles, RemovedAndNewFilesAreNamedInChanged) {
    for (int readers : {1, 4}) {
        SCOPED_TRACE(std::to_string(readers) + " readers");
        TempTree t;
        for (const char* name : {"a1.bin", "a2.bin", "sub/b1.bin", "sub/b2.bin", "sub/deep/c.bin", "d.bin"})
            t.fileOfSize(name, 1000);
        std::vector<std::string> gone, made;
        const RunResult r = runOf(t, readers, true, gone, made);
        EXPECT_EQ(r.totalFiles, 6);
        EXPECT_EQ(r.processedFiles, 6);  // 4 of those surveyed, and the 2 new ones
        EXPECT_EQ(r.processedBytes, 4 * 1000 + 100 + 200);
        EXPECT_EQ(r.failures.total, 0);
        EXPECT_EQ(r.notFoundFiles, 2);
        EXPECT_EQ(sorted(r.notFound), sorted(gone));
        EXPECT_EQ(r.notSurveyedFiles, 2);
        EXPECT_EQ(sorted(r.notSurveyed), sorted(made));
        const nlohmann::json c = reportObject(r)["changed"];
        EXPECT_EQ(c["not_found"]["files"], 2) << c.dump();
        EXPECT_EQ(sorted(c["not_found"]["paths"].get<std::vector<std::string>>()), sorted(gone));
        EXPECT_EQ(c["not_surveyed"]["files"], 2);
        EXPECT_EQ(sorted(c["not_surveyed"]["paths"].get<std::vector<std::string>>()), sorted(made));
        const std::string text = textReport(r);
        EXPECT_NE(text.find("\nNot found:      2 files counted by the survey and not found by the read test"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\nNot surveyed:   2 files read that the survey had not counted"), std::string::npos)
            << text;
    }
}

TEST(SwappedFiles, AnUnchangedTreeHasNone) {
    for (int readers : {1, 4}) {
        TempTree t;
        for (int i = 0; i < 50; ++i) t.fileOfSize("d" + std::to_string(i % 5) + "/f" + std::to_string(i), 10 + i);
        std::vector<std::string> gone, made;
        // Two masks that both match: each file surveyed and read twice.
        WorkOptions options;
        options.readers = readers;
        RunSession run;
        TWorkThread& w = started(run, t.root(), {"*.*", "f*"}, true, options);
        ASSERT_TRUE(runSurvey(w));
        ASSERT_TRUE(runTest(run));
        RunResult r;
        r.testStarted = true;
        static_cast<RunCounts&>(r) = countsOf(w);
        collectFinal(w, r);
        EXPECT_EQ(r.processedFiles, 100);
        EXPECT_EQ(r.notFoundFiles, 0);
        EXPECT_TRUE(r.notFound.empty());
        EXPECT_EQ(r.notSurveyedFiles, 0);
        EXPECT_EQ(textReport(r).find("Not found:"), std::string::npos);
    }
}

}  // namespace
}  // namespace morvick::test
