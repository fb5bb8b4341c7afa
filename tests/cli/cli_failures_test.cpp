// Failures as morvick-cli reports them: each one on stderr as it happens (with
// --quiet too), counted and listed in the JSON, a closing line in the text
// report, and exit 1 for any run that was not clean.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

struct Tree {
    TempTree tree;
    std::string big, small, sub, inner;
    Tree() {
        big = tree.fileOfSize("big.bin", 200000);
        small = tree.fileOfSize("small.bin", 1000);
        inner = tree.fileOfSize("sub/inner.bin", 70000);
        sub = tree.path("sub");
    }
};

ChildOutcome runFaulty(const std::vector<std::string>& args, const std::string& faults) {
    std::vector<std::string> argv{MORVICK_CLI_FAULTY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess p(argv, {}, {{"MORVICK_FAULTS", faults}});
    return p.finish(30s);
}

nlohmann::json parsed(const ChildOutcome& r) {
    try {
        return nlohmann::json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.out;
        return {};
    }
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(CliFailures, CleanRunIsExitZeroWithNoFailures) {
    Tree t;
    const ChildOutcome r = runFaulty({"--json", "--quiet", t.tree.root()}, "");
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const nlohmann::json j = parsed(r);
    EXPECT_EQ(j["failures"], 0);
    EXPECT_TRUE(j["failed"].is_array());
    EXPECT_TRUE(j["failed"].empty());
    EXPECT_FALSE(j.contains("error"));
}

struct FailCase {
    const char* name;
    const char* rule;     // op|errno|{path}
    std::string Tree::*path;
    int error;
    const char* verb;     // the stderr line's and the JSON's op
    int count;            // failures recorded (a directory fails in both walks)
    bool cold;
};

class CliFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(CliFailure, NamedOnStderrCountedInJsonExitOne) {
    const FailCase& c = GetParam();
    Tree t;
    const std::string path = t.*(c.path);
    std::string rule = std::string(c.rule) + "|" + std::to_string(c.error) + "|" + path;
    if (c.path == &Tree::sub) rule += "/";  // the walks name directories by their directory text
    std::vector<std::string> args{"--json", "--quiet"};
    if (c.cold) args.push_back("--cold");
    args.push_back(t.tree.root());
    const ChildOutcome r = runFaulty(args, rule);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.err;

    const std::string line =
        std::string("morvick-cli: cannot ") + c.verb + " '" + path + "': " + std::strerror(c.error) + "\n";
    EXPECT_EQ(occurrences(r.err, line), static_cast<std::size_t>(c.count)) << r.err;

    const nlohmann::json j = parsed(r);
    EXPECT_EQ(j["failures"], c.count);
    ASSERT_EQ(j["failed"].size(), static_cast<std::size_t>(c.count));
    EXPECT_EQ(j["failed"][0]["path"], path);
    EXPECT_EQ(j["failed"][0]["op"], c.verb);
    EXPECT_EQ(j["failed"][0]["error"], std::strerror(c.error));
    EXPECT_EQ(j["partial"], false);
}

INSTANTIATE_TEST_SUITE_P(
    Ops, CliFailure,
    ::testing::Values(FailCase{"DirectoryUnopenable", "dir", &Tree::sub, EACCES, "list", 2, false},
                      FailCase{"ListingBroken", "readdir", &Tree::sub, EIO, "list", 2, false},
                      FailCase{"StatFailed", "stat", &Tree::big, EIO, "stat", 2, false},
                      FailCase{"OpenFailed", "open", &Tree::small, EACCES, "open", 1, false},
                      FailCase{"ReadFailedPartway", "read", &Tree::big, EIO, "read", 1, false},
                      FailCase{"ShareGone", "read", &Tree::inner, ENOTCONN, "read", 1, false},
                      FailCase{"EvictFailed", "evict", &Tree::big, EIO, "evict", 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliFailures, TextReportEndsWithWhatFailed) {
    Tree t;
    const ChildOutcome r = runFaulty({t.tree.root()}, "open|13|" + t.small + "\ndir|5|" + t.sub + "/");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("morvick-cli: cannot open '" + t.small + "': Permission denied\n"), std::string::npos)
        << r.err;
    const std::string last = "Failed:         1 directory in the survey, 1 directory and 1 file in the read test\n";
    // Last but for the summary, which counts them.
    const std::size_t failed = r.out.find("\n" + last);
    ASSERT_NE(failed, std::string::npos) << r.out;
    const std::size_t summary = r.out.find("\nSummary:        ", failed);
    ASSERT_EQ(summary, failed + 1 + last.size()) << r.out;
    EXPECT_NE(r.out.find("\n                3 failures\n", summary), std::string::npos) << r.out;
}

TEST(CliFailures, EveryFailureOnStderrTheFirstThousandInJson) {
    TempTree tree;
    const int n = 1200;
    for (int i = 0; i < n; ++i) tree.file("f" + std::to_string(i));
    const ChildOutcome r = runFaulty({"--json", "--quiet", "--no-recurse", tree.root()}, "open|5|*");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(occurrences(r.err, "morvick-cli: cannot open '"), static_cast<std::size_t>(n));
    const nlohmann::json j = parsed(r);
    EXPECT_EQ(j["failures"], n);
    EXPECT_EQ(j["failed"].size(), 1000u);
    EXPECT_EQ(j["processed_files"], n);  // still counted, with no bytes
}

// A stderr that is a file or a pipe is a log: every failure is in it, also
// when they come far faster than one refresh of the feed holds (tens of
// thousands of opens refused at once, four readers). Before, some were
// left out behind a "more failures not shown" line.
TEST(CliFailures, AStderrThatIsNoTerminalGetsEveryFailureHoweverFastTheyCome) {
    TempTree tree;
    const int n = 30000;
    for (int i = 0; i < n; ++i) tree.file("f" + std::to_string(i));
    const ChildOutcome r = runFaulty({"--json", "--quiet", "--no-recurse", "-j", "4", tree.root()}, "open|13|*");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(occurrences(r.err, "morvick-cli: cannot open '"), static_cast<std::size_t>(n));
    EXPECT_EQ(r.err.find("not shown"), std::string::npos);
    EXPECT_EQ(parsed(r)["failures"], n);
}

TEST(CliFailures, RunStoppedOnAnErrorStillPrintsTheJsonObject) {
    Tree t;
    const ChildOutcome r = runFaulty({"--json", "--quiet", "--mask", std::string(251, 'x'), t.tree.root()}, "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Path above 250 characters"), std::string::npos) << r.err;
    const nlohmann::json j = parsed(r);
    EXPECT_EQ(j["error"], "Path above 250 characters");
    EXPECT_EQ(j["failures"], 0);
    // Stopped before its end: a script that checks "partial" must see it.
    EXPECT_EQ(j["partial"], true);
}

// The 250-character stop names the path that went past the limit, and the
// report still shows what the survey counted up to it, in both forms.
TEST(CliFailures, PathLimitStopNamesThePathAndReportsWhatWasCounted) {
    TempTree tree;
    tree.fileOfSize("a.bin", 100);
    tree.fileOfSize("b.bin", 200);
    const std::string deep(230, 'd');
    tree.fileOfSize(deep + "/c.bin", 300);
    const std::string path = tree.path(deep) + "/*.*";
    ASSERT_GT(path.size(), 250u);

    const ChildOutcome text = runFaulty({"--quiet", tree.root()}, "");
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_NE(text.err.find("morvick-cli: Path above 250 characters: '" + path + "'\n"), std::string::npos)
        << text.err;
    EXPECT_NE(text.out.find("Run:            stopped: Path above 250 characters: '" + path + "', figures so far\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Total:                   1             2"), std::string::npos) << text.out;

    const ChildOutcome json = runFaulty({"--quiet", "--json", tree.root()}, "");
    EXPECT_EQ(json.exitCode, 1);
    const nlohmann::json j = parsed(json);
    EXPECT_EQ(j["error"], "Path above 250 characters");
    EXPECT_EQ(j["error_path"], path);
    EXPECT_EQ(j["total_files"], 2);
    EXPECT_EQ(j["total_bytes"], 300);
    EXPECT_EQ(j["partial"], true);
    // One line says why the figures stop short, not two.
    EXPECT_EQ(text.out.find("Run:            interrupted"), std::string::npos) << text.out;
}

// The maxima are those of every file, on the clock of the per-file times.
TEST(CliFigures, MaximaAgreeWithThePerFileTimes) {
    TempTree tree;
    for (int i = 0; i < 50; ++i) tree.fileOfSize("f" + std::to_string(i), 1000 + 5000 * i);
    tree.sparseFile("big.bin", std::int64_t{64} << 20);
    const ChildOutcome r = runFaulty({"--json", "--quiet", tree.root()}, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parsed(r);
    ASSERT_TRUE(j["file_time_ns"].is_object()) << r.out;
    const auto maxNs = j["file_time_ns"]["max"].get<std::uint64_t>();
    ASSERT_FALSE(j["max_file_ms"].is_null()) << r.out;
    EXPECT_EQ(j["max_file_ms"].get<std::uint64_t>(), maxNs / 1'000'000u);
    ASSERT_FALSE(j["max_speed_bytes_per_ms"].is_null()) << r.out;
    EXPECT_GT(j["max_speed_bytes_per_ms"].get<std::int64_t>(), 0);
    std::cout << "[ info ] max_file_ms " << j["max_file_ms"] << ", file_time_ns.max " << maxNs
              << ", max_speed_bytes_per_ms " << j["max_speed_bytes_per_ms"] << ", speed_bytes_per_ms "
              << j["speed_bytes_per_ms"] << "\n";
}

}  // namespace
}  // namespace morvick::test
