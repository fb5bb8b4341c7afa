// Links to directories that lead out of the start directory: the walks go
// into them, as into whatever a listing calls a directory, and the report
// names each with the files and bytes read below it; with followLinksOut off
// (find -P) each counts as a subdirectory not entered, as a loop does. A link
// that stays in the tree is neither named nor refused.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "display/run_report.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

std::string realOf(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

struct LinkedTrees {
    TempTree t;        // the measured tree
    TempTree outside;  // another tree, which a link of the first leads into
    std::string link;
    LinkedTrees() {
        t.fileOfSize("in/a.bin", 1000);
        t.fileOfSize("keep/k.bin", 500);
        outside.fileOfSize("x.bin", 3000);
        outside.fileOfSize("sub/y.bin", 4000);
        link = t.symlink(outside.root(), "in/docs");
        t.symlink(t.path("keep"), "alias");  // stays in the tree
    }
};

struct Outcome {
    Totals totals;
    RunResult r;
};

Outcome runOf(const std::string& root, bool follow, int readers) {
    WorkOptions options;
    options.followLinksOut = follow;
    options.readers = readers;
    RunSession run;
    TWorkThread& w = started(run, root, {"*.*"}, true, options);
    EXPECT_TRUE(runSurvey(w));
    EXPECT_TRUE(runTest(run));
    Outcome o;
    o.totals = totalsOf(w);
    o.r.startDir = root;
    o.r.testStarted = true;
    static_cast<RunCounts&>(o.r) = countsOf(w);
    collectFinal(w, o.r);
    return o;
}

TEST(LinksOut, FollowedLinksAreNamedWithWhatWasReadBelowThem) {
    LinkedTrees trees;
    for (int readers : {1, 4}) {
        SCOPED_TRACE(std::to_string(readers) + " readers");
        const Outcome o = runOf(trees.t.root(), true, readers);
        // in/a.bin, in/docs/x.bin, in/docs/sub/y.bin, keep/k.bin, alias/k.bin.
        EXPECT_EQ(o.totals.totalFiles, 5);
        EXPECT_EQ(o.totals.totalSize, 9000);
        EXPECT_EQ(o.totals.prSize, 9000);
        EXPECT_EQ(o.totals.totalDirs, 5);
        EXPECT_EQ(o.totals.prDirs, 5);
        EXPECT_EQ(o.r.linksOutCount, 1);
        const nlohmann::json j = reportObject(o.r)["links_out"];
        EXPECT_EQ(j["links"], 1) << j.dump();
        EXPECT_EQ(j["followed"], true);
        ASSERT_EQ(j["paths"].size(), 1u) << j.dump();
        EXPECT_EQ(j["paths"][0]["path"], trees.link);
        EXPECT_EQ(j["paths"][0]["target"], realOf(trees.outside.root()));
        EXPECT_EQ(j["paths"][0]["files"], 2);
        EXPECT_EQ(j["paths"][0]["bytes"], 7000);
        const std::string text = textReport(o.r);
        EXPECT_NE(text.find("\nLinks out:      1 link to a directory leads out of the start directory,\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("followed: the figures hold 2 files (7000 b) read below it"), std::string::npos) << text;
    }
}

TEST(LinksOut, NotFollowedTheyCountAsSubdirectoriesNotEntered) {
    LinkedTrees trees;
    for (int readers : {1, 4}) {
        SCOPED_TRACE(std::to_string(readers) + " readers");
        const Outcome o = runOf(trees.t.root(), false, readers);
        EXPECT_EQ(o.totals.totalFiles, 3);
        EXPECT_EQ(o.totals.totalSize, 2000);
        EXPECT_EQ(o.totals.prFiles, 3);
        EXPECT_EQ(o.totals.prSize, 2000);
        // in, keep, alias and the link, which is not entered.
        EXPECT_EQ(o.totals.totalDirs, 4);
        EXPECT_EQ(o.totals.prDirs, 4);
        const nlohmann::json j = reportObject(o.r)["links_out"];
        EXPECT_EQ(j["links"], 1) << j.dump();
        EXPECT_EQ(j["followed"], false);
        ASSERT_EQ(j["paths"].size(), 1u);
        EXPECT_EQ(j["paths"][0]["files"], 0);
        EXPECT_NE(textReport(o.r).find("(each counted as a subdirectory not entered)"),
                  std::string::npos)
            << textReport(o.r);
    }
}

// A tree with no link out says nothing of links, and a link back into the
// walk is still the loop it was.
TEST(LinksOut, LinksInsideTheTreeAreNotLinksOut) {
    TempTree t;
    t.fileOfSize("d/e/f.bin", 10);
    t.symlink(t.path("d"), "d/e/up");  // a loop
    t.symlink(t.path("d/e"), "side");  // elsewhere in the tree
    for (bool follow : {true, false}) {
        const Outcome o = runOf(t.root(), follow, 1);
        EXPECT_EQ(o.r.linksOutCount, 0);
        EXPECT_EQ(reportObject(o.r)["links_out"]["links"], 0);
        EXPECT_EQ(textReport(o.r).find("Links out:"), std::string::npos);
        EXPECT_EQ(o.totals.totalFiles, 2);  // d/e/f.bin and side/f.bin
    }
}

}  // namespace
}  // namespace morvick::test
