// morvick-cli merge, run as a program: its exit codes and what it prints,
// on hand-made host reports and on one that morvick-cli wrote itself.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "tests/cli/child_process.h"
#include "tests/support/fleet_reports.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

using nlohmann::json;

// Reports a merge case can name: two shards of one run ("a", "b"), "fail"
// (shard 1 with two failed reads), "part" (shard 1, interrupted), "other"
// (shard 1 of another run id), "bad" (not JSON), "none" (no such file).
std::string fixture(TempTree& tree, const std::string& name) {
    // Every fixture is written under this test's own tree root, so the file names chosen here
    // ("bad.json", "a.json" and so on) are what the expected messages and the hosts' report paths
    // match.
    const std::string dir = tree.root();
    if (name == "a") return writeReport(dir, "a.json", hostReport({.host = "h0", .shard = 0, .shards = 2}));
    if (name == "b") return writeReport(dir, "b.json", hostReport({.host = "h1", .shard = 1, .shards = 2}));
    if (name == "fail")
        return writeReport(dir, "fail.json", hostReport({.host = "h1", .shard = 1, .shards = 2, .failures = 2}));
    if (name == "part") {
        json r = hostReport({.host = "h1", .shard = 1, .shards = 2});
        r["partial"] = true;
        return writeReport(dir, "part.json", r);
    }
    if (name == "other") {
        json r = hostReport({.host = "h1", .shard = 1, .shards = 2});
        r["run_id"] = "run-2";
        return writeReport(dir, "other.json", r);
    }
    // The text stops partway through a key, so the parse fails as a whole before any field of the
    // report is looked at.
    if (name == "bad") return tree.file("bad.json", "{\"kind\": \"host\", \"proc");
    if (name == "none") return tree.path("none.json");
    // The device path is passed as it is rather than under the tree; a read of it never reaches an
    // end, so DevZero expects it refused as not a regular file.
    if (name == "zero") return "/dev/zero";
    if (name == "fifo") {
        const std::string path = tree.path("fifo.json");
        // A failed mkfifo is recorded but does not stop the case, and the path is still returned.
        // The FIFO has no writer, so a plain open of it for reading would block.
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    // 64 << 20 is 67,108,864, the 64 MiB named in the TooLarge message; the one added byte puts
    // the file just over that limit.
    if (name == "huge") return tree.sparseFile("huge.json", (std::int64_t{64} << 20) + 1);
    if (name == "e400") {
        json r = hostReport({.host = "h1", .shard = 1, .shards = 2});
        std::string text = r.dump();
        // Index 1 is just after the dump's opening brace, so the key becomes the object's first
        // member. 1e400 is beyond the range of double, so nlohmann's parser throws out_of_range,
        // which is what the case looks for on stderr.
        text.insert(1, "\"unread\": 1e400, ");
        return tree.file("e400.json", text);
    }
    // Any other name, such as "--json" or "--bogus", reaches the child unchanged, so options and
    // fixtures share one list and keep the order the case gives them.
    return name;  // an option
}

struct MergeCase {
    const char* name;
    std::vector<std::string> args;  // after "merge": fixture names or options
    int code;
    // An empty string is found at position 0 of any output, so "" here or in onStderr puts no
    // demand on that stream.
    const char* onStdout;
    const char* onStderr;
};

class CliMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(CliMerge, CodeAndOutput) {
    const MergeCase& c = GetParam();
    // A fresh tree per case keeps fixtures from carrying over. Naming "a" twice rewrites a.json
    // and passes the same path twice, which SameReportTwice depends on.
    TempTree tree;
    std::vector<std::string> argv{MORVICK_CLI_PATH, "merge"};
    for (const std::string& a : c.args) argv.push_back(fixture(tree, a));
    const ChildOutcome r = runChild(argv);
    // Stopping here keeps the exit code and output of a child that never finished from being
    // checked.
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.code) << "stderr: " << r.err;
    EXPECT_NE(r.out.find(c.onStdout), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.onStderr), std::string::npos) << r.err;
    // Exit code 2 (usage or reports that do not belong together) must leave stdout empty. Under
    // code 1, Failures and PartialHost still expect the merged report on stdout.
    if (c.code == 2) {
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// The last lambda names each instance after MergeCase::name, so a failure shows as
// Cases/CliMerge.CodeAndOutput/Fifo and the like.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliMerge,
    ::testing::Values(
        MergeCase{"Clean", {"a", "b"}, 0, "Fleet:          2 hosts, 2 shards", ""},
        MergeCase{"CleanJson", {"--json", "a", "b"}, 0, "\"kind\": \"fleet\"", ""},
        MergeCase{"OptionAfterTheFiles", {"a", "b", "--json"}, 0, "\"kind\": \"fleet\"", ""},
        MergeCase{"Failures", {"a", "fail"}, 1, "h1: cannot read '/h1/bad1': Input/output error", ""},
        MergeCase{"PartialHost", {"a", "part"}, 1, "part.json (h1) was interrupted", ""},
        MergeCase{"DamagedReport", {"a", "bad"}, 1, "bad.json (damaged: cannot be read", "bad.json: cannot be read"},
        MergeCase{"MissingReport", {"a", "none"}, 1, "shard 1 of 2: in no report that could be read",
                  "none.json: cannot be read: No such file or directory"},
        // What would be read for ever, or would hold the merge, is refused.
        MergeCase{"DevZero", {"a", "zero"}, 1, "", "/dev/zero: cannot be read: not a regular file"},
        MergeCase{"Fifo", {"a", "fifo"}, 1, "", "fifo.json: cannot be read: not a regular file"},
        MergeCase{"TooLarge", {"a", "huge"}, 1, "", "huge.json: cannot be read: larger than the 64 MiB a report may hold"},
        MergeCase{"NumberNoDoubleHolds", {"a", "e400"}, 1, "", "e400.json: cannot be read: [json.exception.out_of_range"},
        MergeCase{"OtherRun", {"a", "other"}, 2, "", "other.json: run_id \"run-2\" differs from"},
        MergeCase{"SameReportTwice", {"a", "a", "b"}, 2, "", "(the same file given twice)"},
        MergeCase{"MissingShard", {"a"}, 2, "", "shard.index 1 of 2: in no report"},
        MergeCase{"NoReports", {}, 2, "", "morvick-cli merge: REPORT.json must be given"},
        MergeCase{"UnknownOption", {"--bogus", "a", "b"}, 2, "", "--bogus"},
        MergeCase{"Help", {"--help"}, 0, "REPORT.json", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliMerge, JsonIsTheFleetsReport) {
    TempTree tree;
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "merge", "--json", fixture(tree, "a"), fixture(tree, "b")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["kind"], "fleet");
    EXPECT_EQ(j["run_id"], "run-1");
    EXPECT_EQ(j["shard"]["count"], 2);
    EXPECT_EQ(j["processed_files"], 20);
    EXPECT_EQ(j["hosts"].size(), 2u);
    // Hosts keep the order their reports were given, so the first entry is a.json under its full
    // tree path.
    EXPECT_EQ(j["hosts"][0]["report"], tree.path("a.json"));
}

TEST(CliMerge, UnwrittenReportIsAFailure) {
    TempTree tree;
    // The child's output goes to /dev/full, where every write fails with ENOSPC. The merge must
    // report that failed write and exit 1 instead of 0.
    const ChildOutcome r =
        runChild({MORVICK_CLI_PATH, "merge", fixture(tree, "a"), fixture(tree, "b")}, std::chrono::seconds(30),
                 "/dev/full");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

// The report that morvick-cli --json writes today merges as one host's:
// the merge reads the fields the run writes, under their names.
TEST(CliMerge, RealHostReportMergesWithItsTotals) {
    TempTree tree;
    tree.fileOfSize("data/a.bin", 1000);
    tree.fileOfSize("data/sub/b.bin", 70000);
    // This is a real scan of two files, 1,000 and 70,000 bytes. Its saved stdout is then merged
    // alone, so 1,000 + 70,000 gives the 71,000 checked below, both for the fleet and for its one
    // host.
    const ChildOutcome run = runChild({MORVICK_CLI_PATH, "--quiet", "--json", tree.path("data")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string saved = tree.file("host.json", run.out);
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "merge", "--json", saved});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["processed_files"], 2);
    EXPECT_EQ(j["processed_bytes"], 71000);
    EXPECT_EQ(j["total_files"], 2);
    EXPECT_EQ(j["method"]["read_size"], 65535);
    EXPECT_EQ(j["hosts"][0]["bytes"], 71000);
}

// "merge" is the subcommand only as the first word; a directory of that
// name is measured as ./merge, or after any option.
TEST(CliMerge, DirectoryNamedMergeIsStillMeasured) {
    TempTree tree;
    tree.fileOfSize("merge/a.bin", 123);
    const std::string cli = MORVICK_CLI_PATH;
    const auto inTree = [&](const std::string& args) {
        // The child changes into the tree root first, so a relative "merge" or "./merge" names the
        // directory made above.
        return runChild({"/bin/sh", "-c", "cd '" + tree.root() + "' && exec '" + cli + "' " + args});
    };
    // In both forms "merge" is not the first word, so it is measured as a directory: 123 bytes,
    // its one file.
    for (const char* args : {"--json ./merge", "--json merge"}) {
        SCOPED_TRACE(args);
        const ChildOutcome r = inTree(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("\"processed_bytes\": 123"), std::string::npos) << r.out;
    }
    // As the first word, "merge" is the subcommand; with no reports after it, it fails with the
    // same usage error as the NoReports case.
    const ChildOutcome sub = inTree("merge");
    EXPECT_EQ(sub.exitCode, 2);
    EXPECT_NE(sub.err.find("morvick-cli merge: REPORT.json must be given"), std::string::npos) << sub.err;
}

}  // namespace
}  // namespace morvick::test
