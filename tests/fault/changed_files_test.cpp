// A file that is not the size the survey saw by the time it is read, and one
// whose close fails after a read cut off short: neither passes unseen. The
// first is said (changed), the second is a failure (close).

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "display/run_report.h"
#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

constexpr std::int64_t kTarget = 300'000;
constexpr std::int64_t kOther = 5'000;

void append(const std::string& path, std::int64_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    const std::string chunk(static_cast<std::size_t>(bytes), 'g');
    ASSERT_EQ(::write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    ::close(fd);
}

struct Tree {
    TempTree t;
    std::string target = t.fileOfSize("sub/target.bin", kTarget);
    std::string other = t.fileOfSize("other.bin", kOther);
};

// A whole run, `between` applied after the survey; its final report.
RunResult runOf(Tree& tree, ScriptedFaults& faults, const std::function<void()>& between = {}) {
    InstalledFaults installed(faults);
    RunSession run;
    TWorkThread& w = started(run, tree.t.root(), {"*.*"}, true);
    EXPECT_TRUE(runSurvey(w));
    if (between) between();
    EXPECT_TRUE(runTest(run));
    RunResult r;
    r.testStarted = true;
    static_cast<RunCounts&>(r) = countsOf(w);
    collectFinal(w, r);
    return r;
}

struct Change {
    const char* name;
    // The target's size when it is read to its end, and how it gets there.
    std::int64_t sizeRead;
    bool midRead;  // during the target's read, else between the walks
    friend void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }
};

class ChangedSize : public ::testing::TestWithParam<Change> {};

TEST_P(ChangedSize, FileReadToAnotherSizeIsSaidAndIsNoFailure) {
    const Change c = GetParam();
    Tree tree;
    ScriptedFaults faults;
    const auto change = [&] {
        if (c.sizeRead < kTarget) ASSERT_EQ(::truncate(tree.target.c_str(), c.sizeRead), 0);
        else if (c.sizeRead > kTarget) append(tree.target, c.sizeRead - kTarget);
    };
    if (c.midRead)
        faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
            if (p == tree.target && readNo == 2) change();
            return 0;
        };
    const RunResult r = runOf(tree, faults, c.midRead ? std::function<void()>() : std::function<void()>(change));
    EXPECT_EQ(r.failures.total, 0);
    EXPECT_EQ(r.processedBytes, kOther + c.sizeRead);
    const bool changed = c.sizeRead != kTarget;
    EXPECT_EQ(r.changedFiles, changed ? 1 : 0);
    const nlohmann::json j = reportObject(r);
    EXPECT_EQ(j["changed"]["files"], changed ? 1 : 0);
    const std::string text = textReport(r);
    if (!changed) {
        EXPECT_TRUE(j["changed"]["paths"].empty());
        EXPECT_EQ(text.find("Changed:"), std::string::npos) << text;
        return;
    }
    ASSERT_EQ(j["changed"]["paths"].size(), 1u);
    EXPECT_EQ(j["changed"]["paths"][0]["path"], tree.target);
    EXPECT_EQ(j["changed"]["paths"][0]["size_then"], kTarget);
    EXPECT_EQ(j["changed"]["paths"][0]["bytes_read"], c.sizeRead);
    EXPECT_NE(text.find("Changed:        1 file was not the size the survey saw"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedSize,
                         ::testing::Values(Change{"Unchanged", kTarget, false},
                                           Change{"TruncatedBetween", 1000, false},
                                           Change{"AppendedBetween", kTarget + 70'000, false},
                                           Change{"TruncatedMidRead", 100'000, true},
                                           Change{"AppendedMidRead", kTarget + 70'000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The share dies in the file: the read ends short, and only the close says so.
TEST(FailedClose, CutOffFileIsAFailedCloseNotAWholeRead) {
    Tree tree;
    ScriptedFaults faults;
    faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
        if (p == tree.target && readNo == 2) {
            EXPECT_EQ(::truncate(tree.target.c_str(), 100'000), 0);
        }
        return 0;
    };
    faults.onCloseFile = [&](const std::string& p) { return p == tree.target ? ECONNABORTED : 0; };
    const RunResult r = runOf(tree, faults);
    EXPECT_EQ(r.failures.total, 1);
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].path, tree.target);
    EXPECT_EQ(failedOpName(r.failed[0].op), "close");
    EXPECT_EQ(r.failed[0].code, ECONNABORTED);
    // A failure, so neither among the slowest nor said again as changed.
    for (const auto* list : {&r.slowestByTime, &r.slowestBySpeed})
        for (const SlowFile& f : *list) EXPECT_NE(f.path, tree.target);
    EXPECT_EQ(r.changedFiles, 0);
    const nlohmann::json j = reportObject(r);
    ASSERT_EQ(j["failed"].size(), 1u);
    EXPECT_EQ(j["failed"][0]["op"], "close");
}

}  // namespace
}  // namespace morvick::test
