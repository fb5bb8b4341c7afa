// The history's and the reports' files on a POSIX system: what is not a
// regular file, and who may read what the history holds.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "display/run_history.h"
#include "support/temp_tree.h"

namespace morvick {
namespace {

// A history that is no regular file is one problem, read neither for ever
// (/dev/zero) nor waited on (a FIFO nobody writes to).
TEST(RunHistory, WhatIsNoRegularFileIsNotRead) {
    test::TempTree tree;
    const std::string fifo = tree.path("fifo.jsonl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), tree.root()}) {
        SCOPED_TRACE(path);
        const HistoryRead h = readHistory(path);
        EXPECT_TRUE(h.runs.empty());
        ASSERT_EQ(h.problems.size(), 1u);
        EXPECT_NE(h.problems[0].find("cannot read the history '" + path + "': "), std::string::npos) << h.problems[0];
    }
    EXPECT_NE(readHistory(fifo).problems[0].find("not a regular file"), std::string::npos);
}

TEST(RunHistory, AReportThatIsNoRegularFileIsNotRead) {
    test::TempTree tree;
    const std::string fifo = tree.path("fifo.json");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        const ReportFileRead r = readReportFile(path);
        EXPECT_FALSE(r.run);
        EXPECT_NE(r.problem.find("cannot read the report '" + path + "': not a regular file"), std::string::npos)
            << r.problem;
    }
}

}  // namespace
}  // namespace morvick
