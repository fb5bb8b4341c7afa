// morvick-cli compare, run as a program: its exit codes and what it prints,
// on hand-made reports, on files that are no report, and on reports that
// morvick-cli wrote itself.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/child_process.h"
#include "tests/support/fleet_reports.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

using nlohmann::json;

// A whole run of 100 MB in `ms`: 10 MB/s at 10 s.
json runOf(std::int64_t ms) {
    // The same 100 MB in every run, so only the time moves the speed: 10,000 ms gives 10 MB/s,
    // 12,500 ms 8 MB/s, 10,500 ms about 9.52 MB/s and 8,000 ms 12.5 MB/s.
    json r = hostReport({.host = "h", .shards = 0, .endMs = ms, .bytes = 100'000'000});
    // read_seconds carries the same span in seconds, 10,000 ms becoming 10.0.
    r["read_seconds"] = static_cast<double>(ms) / 1000;
    return r;
}

// Reports a case can name: "base" (10 MB/s), "slower" (8 MB/s, -20 %),
// "slightly" (9.52 MB/s, -4.8 %), "faster" (12.5 MB/s), one that measured
// another thing each ("dir", "masks", "norec", "readers", "cold"), and files
// that are no report ("cut", "huge", "deep", "array", "fifo", "folder",
// "none", "nocounts"). Anything else is an option, passed as it is.
std::string fixture(TempTree& tree, const std::string& name) {
    const std::string dir = tree.root();
    // Starts from the base run and changes one setting, so the report measured something else than
    // base; the file takes the fixture's own name.
    const auto changed = [&](void (*apply)(json&)) {
        json r = runOf(10'000);
        apply(r);
        return writeReport(dir, name + ".json", r);
    };
    if (name == "base") return writeReport(dir, "base.json", runOf(10'000));
    // Against base, 10,000 / 12,500 gives -20 %, 10,000 / 10,500 gives -4.8 % and 10,000 / 8,000
    // gives +25 %.
    if (name == "slower") return writeReport(dir, "slower.json", runOf(12'500));
    if (name == "slightly") return writeReport(dir, "slightly.json", runOf(10'500));
    if (name == "faster") return writeReport(dir, "faster.json", runOf(8'000));
    if (name == "dir") return changed([](json& r) { r["start_dir"] = "/mnt/other"; });
    // Each change from here sets a top-level field and its counterpart under "method" together.
    if (name == "masks") return changed([](json& r) { r["masks"] = r["method"]["masks"] = {"*.bin"}; });
    if (name == "norec") return changed([](json& r) { r["recursive"] = r["method"]["recursive"] = false; });
    if (name == "readers")
        return changed([](json& r) {
            r["threads"] = 8;
            r["method"]["readers"] = 8;
        });
    if (name == "cold")
        return changed([](json& r) {
            r["cold"] = true;
            r["method"]["cache"] = "cold";
        });
    // The first 50 characters of a real report: JSON cut off inside its object.
    if (name == "cut") return tree.file("cut.json", runOf(10'000).dump().substr(0, 50));
    // 1e400 lies past the largest double, which NumberPastADouble expects to be refused as not
    // JSON.
    if (name == "huge") return tree.file("huge.json", R"({"processed_bytes": 1e400})");
    // 5,000 nested arrays inside an object, which the Deep case expects to be refused as nested
    // too deep.
    if (name == "deep") return tree.file("deep.json", "{\"processed_bytes\": 1, \"x\": " + std::string(5000, '[') +
                                                          std::string(5000, ']') + "}");
    if (name == "array") return tree.file("array.json", "[]");
    // Has a kind but no processed_bytes.
    if (name == "nocounts") return tree.file("nocounts.json", R"({"kind": "host"})");
    // A FIFO, a directory and a path never created, each under a .json name, for the files that
    // cannot be read.
    if (name == "fifo") return tree.fifo("fifo.json");
    if (name == "folder") return tree.dir("folder.json");
    if (name == "none") return tree.path("none.json");
    // Any other text goes on the command line as given, so options such as "--json" and the "--"
    // between the old and the new runs pass through.
    return name;
}

struct CompareCase {
    const char* name;
    std::vector<std::string> args;  // after "compare": fixture names or options
    // The exit code expected: 0 for a comparison, 1 when a --fail-if gate fails and 2 for a
    // refused command line or report, as the cases use them.
    int code;
    // Text that must appear in stdout; an empty string is found in any output, so "" asks nothing
    // of it.
    const char* onStdout;
    const char* onStderr;
};

// Parameterised by CompareCase, one gtest test per case.
class CliCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CliCompare, CodeAndOutput) {
    const CompareCase& c = GetParam();
    TempTree tree;
    std::vector<std::string> argv{MORVICK_CLI_PATH, "compare"};
    // Fixtures are written into this case's own temporary tree, in the order the arguments list
    // them.
    for (const std::string& a : c.args) argv.push_back(fixture(tree, a));
    // runChild bounds each run at its default of 30 seconds.
    const ChildOutcome r = runChild(argv);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.code) << "stderr: " << r.err;
    EXPECT_NE(r.out.find(c.onStdout), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.onStderr), std::string::npos) << r.err;
    // A code of 2 must also leave stdout empty and begin stderr with the command's prefix.
    if (c.code == 2) {
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(r.err.rfind("morvick-cli compare: ", 0), 0u) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliCompare,
    ::testing::Values(
        CompareCase{"Text", {"base", "slower"}, 0, "-20.0 %", ""},
        CompareCase{"TextNamesTheFiles", {"base", "slower"}, 0, "New:            ", ""},
        CompareCase{"Json", {"--json", "base", "slower"}, 0, "\"kind\": \"comparison\"", ""},
        CompareCase{"Markdown", {"--markdown", "base", "slower"}, 0, "| Measure | Old | New | Change |", ""},
        CompareCase{"OptionAfterTheFiles", {"base", "slower", "--json"}, 0, "\"gate_failed\": false", ""},
        // The gate.
        CompareCase{"GateFails", {"--fail-if", "speed<-10%", "base", "slower"}, 1,
                    "Gate:           speed<-10%: failed, speed -20.0 %",
                    "morvick-cli compare: speed<-10%: failed, speed -20.0 % (10.0 MB/s to 8.0 MB/s)"},
        CompareCase{"GateWithinTheLimit", {"--fail-if", "speed<-10%", "base", "slightly"}, 0,
                    "speed<-10%: passed, speed -4.8 %", ""},
        CompareCase{"GateFaster", {"--fail-if", "speed<-10%", "base", "faster"}, 0, "passed, speed +25.0 %", ""},
        CompareCase{"GateSecondConditionFails",
                    {"--fail-if", "speed<-30%", "--fail-if", "read_time>+10%", "base", "slower"}, 1,
                    "read_time>+10%: failed", "read_time>+10%: failed, read_time +25.0 %"},
        CompareCase{"GateByCommas", {"--fail-if", "speed<-30%,read_time>+10%", "base", "slower"}, 1, "",
                    "read_time>+10%: failed"},
        CompareCase{"GateJson", {"--json", "--fail-if", "speed<-10%", "base", "slower"}, 1,
                    "\"gate_failed\": true", "speed<-10%: failed"},
        CompareCase{"GateMarkdown", {"--markdown", "--fail-if", "speed<-10%", "base", "slower"}, 1,
                    "**Gate failed**", "speed<-10%: failed"},
        CompareCase{"GateWrongWayRound", {"--fail-if", "speed<10%", "base", "slower"}, 2, "",
                    "--fail-if 'speed<10%': speed is better higher"},
        CompareCase{"GateUnknownMeasure", {"--fail-if", "bogus<-1%", "base", "slower"}, 2, "",
                    "no measure named 'bogus'"},
        CompareCase{"GateNoPerCent", {"--fail-if", "speed<-10", "base", "slower"}, 2, "", "a change in per cent"},
        // Several runs a side.
        CompareCase{"Medians", {"base", "slightly", "faster", "--", "slower", "slower"}, 0,
                    "(the median of 3 runs)", ""},
        CompareCase{"MediansGate", {"--fail-if", "speed<-10%", "base", "slightly", "faster", "--", "slower", "slower"},
                    1, "Spread old/new:", "speed -20.0 %"},
        CompareCase{"MediansSayTheSpread", {"base", "slightly", "faster", "--", "slower", "slower"}, 0,
                    "29.8 % / 0.0 %", ""},
        CompareCase{"OneOldManyNew", {"base", "--", "slower", "slightly"}, 0, "(the median of 2 runs)", ""},
        CompareCase{"NothingAfterTheParting", {"base", "slower", "--"}, 2, "", "at least one report on each side"},
        CompareCase{"ThreeWithoutParting", {"base", "slower", "faster"}, 2, "", "give two reports"},
        CompareCase{"OneReport", {"base"}, 2, "", "give two reports"},
        CompareCase{"JsonAndMarkdown", {"--json", "--markdown", "base", "slower"}, 2, "", "excludes"},
        // Runs that did not measure the same thing.
        CompareCase{"OtherDirectory", {"base", "dir"}, 2, "", "dir.json: start_dir \"/mnt/other\" differs from"},
        CompareCase{"OtherMasks", {"base", "masks"}, 2, "", "masks.json: masks [\"*.bin\"] differs from"},
        CompareCase{"NoRecursion", {"base", "norec"}, 2, "", "norec.json: recursive false differs from"},
        CompareCase{"OtherReaders", {"base", "readers"}, 2, "", "readers.json: readers 8 differs from"},
        CompareCase{"OtherCacheMode", {"base", "cold"}, 2, "", "cold.json: cache \"cold\" differs from"},
        CompareCase{"AnOldRunDiffers", {"base", "masks", "--", "slower"}, 2, "", "masks.json: masks"},
        CompareCase{"Forced", {"--force", "base", "masks"}, 0, "Differs:        ", ""},
        CompareCase{"ForcedJson", {"--force", "--json", "base", "masks"}, 0, "\"field\": \"masks\"", ""},
        // Files that are no report.
        CompareCase{"CutShort", {"base", "cut"}, 2, "", "cut.json: cannot be read: not JSON"},
        CompareCase{"NumberPastADouble", {"huge", "base"}, 2, "", "huge.json: cannot be read: not JSON"},
        CompareCase{"Deep", {"base", "deep"}, 2, "", "deep.json: cannot be read: not a report: nested deeper"},
        CompareCase{"Array", {"base", "array"}, 2, "", "array.json: cannot be read: not a report: a JSON array"},
        CompareCase{"NoCounts", {"base", "nocounts"}, 2, "", "no processed_bytes"},
        CompareCase{"Fifo", {"base", "fifo"}, 2, "", "fifo.json: cannot be read: not a regular file"},
        CompareCase{"Folder", {"base", "folder"}, 2, "", "folder.json: cannot be read: not a regular file"},
        CompareCase{"Missing", {"base", "none"}, 2, "", "none.json: cannot be read: No such file or directory"},
        CompareCase{"Help", {"--help"}, 0, "window_speed", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the tool twice over the same two files and compares its own reports, checking only the
// counts both runs share.
TEST(CliCompare, ReportsThatMorvickWroteCompare) {
    TempTree tree;
    tree.file("data/a.bin", std::string(200'000, 'a'));
    // One file lies in a subfolder, so the expected count of 2 takes in the recursive part of the
    // walk.
    tree.file("data/sub/b.txt", std::string(3'000, 'b'));
    std::vector<std::string> reports;
    for (const char* name : {"one.json", "two.json"}) {
        // With --json and --quiet stdout is taken to be the report alone, and is saved as the
        // file.
        const ChildOutcome run = runChild({MORVICK_CLI_PATH, "--json", "--quiet", tree.path("data")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        reports.push_back(tree.file(name, run.out));
    }
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "compare", "--json", reports[0], reports[1]});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json j = json::parse(r.out);
    ASSERT_TRUE(j["measures"].is_array());
    bool sawFiles = false;
    for (const json& m : j["measures"]) {
        // Only the "files" measure is checked; the two runs' timings can differ.
        if (m["key"] != "files") continue;
        sawFiles = true;
        EXPECT_EQ(m["old"]["median"], 2);
        EXPECT_EQ(m["new"]["median"], 2);
        EXPECT_EQ(m["change_percent"], 0.0);
    }
    EXPECT_TRUE(sawFiles) << r.out;
    // A gate on what both runs read alike.
    const ChildOutcome g = runChild({MORVICK_CLI_PATH, "compare", "--fail-if", "bytes<-1%", reports[0], reports[1]});
    EXPECT_EQ(g.exitCode, 0) << g.err;
    EXPECT_NE(g.out.find("bytes<-1%: passed, bytes 0.0 %"), std::string::npos) << g.out;
}

// Given as "./compare", the word names a folder to measure, not the subcommand; the run must count
// its one 1,000-byte file.
TEST(CliCompare, AFolderNamedCompareIsMeasuredAsDotCompare) {
    TempTree tree;
    tree.file("compare/x.bin", std::string(1'000, 'x'));
    const ChildOutcome r = runChild(
        {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" --json --quiet ./compare", "sh", tree.root(), MORVICK_CLI_PATH});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["processed_files"], 1);
    EXPECT_EQ(j["processed_bytes"], 1000);
}

}  // namespace
}  // namespace morvick::test
