// The comparison of saved runs and its gate, on hand-made reports: what a
// report text becomes, which differences refuse a comparison, the medians
// and spreads of several runs, and the --fail-if grammar and verdicts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "display/compare_gate.h"
#include "display/compare_text.h"
#include "display/report_compare.h"
#include "tests/support/fleet_reports.h"

namespace morvick {
namespace {

using nlohmann::json;
using test::hostReport;

// A whole run (no shard) of 100 MB read in `ms`: 10 MB/s at 10 s.
json runOf(std::int64_t ms) {
    // The report is built by the shared fleet helper with no shard block, so the comparison treats
    // it as a whole run whose only varying input here is the end time.
    json r = hostReport({.host = "h", .shards = 0, .endMs = ms, .bytes = 100'000'000});
    // read_seconds follows the same duration in seconds (10'000 ms gives 10.0), so a longer run
    // raises this figure as well as lowering the speed.
    r["read_seconds"] = static_cast<double>(ms) / 1000;
    return r;
}

// Each report goes through its dumped text rather than straight in as JSON, so every comparison
// test takes reports the same way a saved file is read, with the same checks.
CompareInput inputOf(const std::string& file, const json& report) {
    return compareInputFromText(file, report.dump());
}

// One text to read, and a fragment of the expected problem; the fragment is matched as a
// substring, so only a telling part of each message is pinned.
struct TextCase {
    const char* name;
    std::string text;
    const char* problem;  // "" for a report taken in
};

class CompareInputText : public ::testing::TestWithParam<TextCase> {};

// The file name is kept whether or not the text is taken in; a report and a problem never come
// together.
TEST_P(CompareInputText, ReportOrNamedProblem) {
    const TextCase& c = GetParam();
    const CompareInput in = compareInputFromText("r.json", c.text);
    EXPECT_EQ(in.file, "r.json");
    if (std::string(c.problem).empty()) {
        EXPECT_TRUE(in.report) << in.problem;
        EXPECT_TRUE(in.problem.empty());
    } else {
        EXPECT_FALSE(in.report);
        EXPECT_NE(in.problem.find(c.problem), std::string::npos) << in.problem;
    }
}

// The schema may be missing or 1, but not 2, 0 or the text "1". The text must be an object with a
// numeric processed_bytes. Balanced nesting past 32 levels is refused by name, and a million
// unclosed brackets only need a problem that contains "not".
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareInputText,
    ::testing::Values(TextCase{"Report", runOf(10'000).dump(), ""},
                      TextCase{"CutShort", runOf(10'000).dump().substr(0, 40), "not JSON"},
                      // nlohmann's out_of_range, not its parse_error.
                      TextCase{"NumberPastADouble", R"({"processed_bytes": 1e400})", "not JSON"},
                      TextCase{"Empty", "", "not JSON"},
                      TextCase{"SchemaOne", R"({"schema": 1, "processed_bytes": 5})", ""},
                      TextCase{"NewerSchema", R"({"schema": 2, "processed_bytes": 5})",
                               "schema 2, written by a newer morvick"},
                      TextCase{"SchemaAsText", R"({"schema": "1", "processed_bytes": 5})", "is no schema number"},
                      TextCase{"SchemaZero", R"({"schema": 0, "processed_bytes": 5})", "is no schema number"},
                      TextCase{"Array", "[1, 2]", "a JSON array, not an object"},
                      TextCase{"NoCounts", R"({"kind": "host"})", "no processed_bytes"},
                      TextCase{"CountsAsText", R"({"processed_bytes": "12"})", "no processed_bytes"},
                      TextCase{"Deep", R"({"processed_bytes": 1, "x": )" + std::string(100'000, '[') +
                                           std::string(100'000, ']') + "}",
                               "nested deeper than 32"},
                      TextCase{"DeepButBroken", std::string(1'000'000, '['), "not"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each change is applied to a fresh copy of a run, so exactly one measured field differs from the
// old side.
TEST(CompareReports, EachMeasuredFieldThatDiffersIsNamed) {
    struct Change {
        const char* field;
        void (*apply)(json&);
    };
    // The second cache entry and the threads entry check that an older report's top-level fields
    // are read under the same names as the method block's cache and readers.
    const Change changes[] = {
        {"start_dir", [](json& r) { r["start_dir"] = "/mnt/other"; }},
        {"masks", [](json& r) { r["method"]["masks"] = {"*.bin"}; }},
        {"recursive", [](json& r) { r["method"]["recursive"] = false; }},
        {"readers", [](json& r) { r["method"]["readers"] = 8; }},
        {"cache", [](json& r) { r["method"]["cache"] = "cold"; }},
        {"read_size", [](json& r) { r["method"]["read_size"] = 4096; }},
        {"shard", [](json& r) { r["shard"] = {{"index", 0}, {"count", 2}, {"hash", "fnv1a-64"}}; }},
        // An older report's only copy, beside the method block.
        {"cache", [](json& r) {
             r["method"].erase("cache");
             r["cold"] = true;
         }},
        {"readers", [](json& r) { r["threads"] = 4; }},
    };
    // A new run each pass keeps earlier changes from piling up; the old side is the first
    // argument, the new side the second.
    for (const Change& c : changes) {
        json other = runOf(10'000);
        c.apply(other);
        // Only b.json is named, since a.json is the run every other is held against.
        const auto d = measuredDifferences({inputOf("a.json", runOf(10'000))}, {inputOf("b.json", other)});
        ASSERT_EQ(d.size(), 1u) << c.field;
        EXPECT_EQ(d[0].field, c.field);
        EXPECT_EQ(d[0].file, "b.json");
        // The text must carry both the differing file with the field and the file it was compared
        // with.
        EXPECT_NE(d[0].text.find("b.json: " + std::string(c.field) + " "), std::string::npos) << d[0].text;
        EXPECT_NE(d[0].text.find("differs from a.json's"), std::string::npos) << d[0].text;
    }
    // The duration and the counts are what a comparison is for.
    EXPECT_TRUE(measuredDifferences({inputOf("a.json", runOf(10'000))}, {inputOf("b.json", runOf(5'000))}).empty());
    // Every run of a side is held against the first old one.
    json third = runOf(10'000);
    third["start_dir"] = "/elsewhere";
    const auto d = measuredDifferences({inputOf("a.json", runOf(1)), inputOf("c.json", third)},
                                       {inputOf("b.json", runOf(2))});
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].file, "c.json");
}

// 100 MB over 8, 10 and 10.5 s gives 12.5, 10 and 9.52 MB/s, with median 10; the new side is 8 and
// 8, with median 8. The change is (8 - 10) / 10 = -20 %.
TEST(CompareReports, SeveralRunsASideCompareMediansAndSayTheSpread) {
    // Old: 12.5, 10 and 9.52... MB/s; new: 8 and 8.
    const Comparison c = compareReportSets(
        {inputOf("o1", runOf(8'000)), inputOf("o2", runOf(10'000)), inputOf("o3", runOf(10'500))},
        {inputOf("n1", runOf(12'500)), inputOf("n2", runOf(12'500))});
    // comparisonRow looks a row up by its key and gives null when there is none, so the assert
    // guards the dereferences below.
    const ComparisonRow* speed = comparisonRow(c, "speed");
    ASSERT_TRUE(speed);
    EXPECT_EQ(speed->old.runs, 3u);
    EXPECT_DOUBLE_EQ(*speed->measure.first, 10.0);
    EXPECT_DOUBLE_EQ(*speed->measure.second, 8.0);
    EXPECT_DOUBLE_EQ(*speed->measure.changePercent, -20.0);
    // The spread is max minus min over the median, in per cent: (12.5 - 9.52) / 10 * 100, about
    // 29.8.
    EXPECT_NEAR(*speed->old.spreadPercent, (12.5 - 100.0 / 10.5) / 10 * 100, 1e-9);
    EXPECT_DOUBLE_EQ(*speed->now.spreadPercent, 0.0);
    // An even count's median is the mean of the middle two.
    const Comparison even = compareReportSets({inputOf("o1", runOf(8'000)), inputOf("o2", runOf(10'000))},
                                              {inputOf("n1", runOf(10'000))});
    // 12.5 and 10 MB/s give the median 11.25. A side with a single run has no spread at all,
    // rather than a spread of 0.
    EXPECT_DOUBLE_EQ(*comparisonRow(even, "speed")->measure.first, 11.25);
    EXPECT_FALSE(comparisonRow(even, "speed")->now.spreadPercent);
    // The same measures as the window's compare, in its order.
    const auto window = comparedMeasures(runOf(8'000), runOf(10'000));
    ASSERT_EQ(even.rows.size(), window.size());
    for (std::size_t i = 0; i < window.size(); ++i) EXPECT_EQ(even.rows[i].measure.label, window[i].label);
}

// A report marked partial is listed in partialFiles but still yields rows, and the text report
// says so even with no gate.
TEST(CompareReports, APartialRunIsSaidAndStillCompared) {
    json stopped = runOf(5'000);
    stopped["partial"] = true;
    const Comparison c = compareReportSets({inputOf("a.json", runOf(10'000))}, {inputOf("b.json", stopped)});
    ASSERT_EQ(c.partialFiles.size(), 1u);
    EXPECT_EQ(c.partialFiles[0], "b.json");
    EXPECT_NE(compareTextReport(c, {}).find("Partial:        b.json was interrupted"), std::string::npos);
}

// below is true for '<' and orEqual for a following '='; limitPercent keeps its sign.
struct GrammarCase {
    const char* text;
    const char* problem;  // "" when it parses
    const char* key;
    bool below;
    bool orEqual;
    double limit;
};

class GateGrammar : public ::testing::TestWithParam<GrammarCase> {};

// On any problem the parser gives no conditions at all, and the problem text says why.
TEST_P(GateGrammar, ParsesOrSaysWhy) {
    const GrammarCase& c = GetParam();
    std::string problem;
    const auto conditions = parseGateConditions(c.text, problem);
    if (std::string(c.problem).empty()) {
        ASSERT_EQ(conditions.size(), 1u) << problem;
        EXPECT_EQ(conditions[0].key, c.key);
        EXPECT_EQ(conditions[0].below, c.below);
        EXPECT_EQ(conditions[0].orEqual, c.orEqual);
        EXPECT_DOUBLE_EQ(conditions[0].limitPercent, c.limit);
    } else {
        EXPECT_TRUE(conditions.empty());
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

// Spaces around the parts are allowed, and '+' is optional. The direction must suit the measure:
// speed only takes a fall below a negative limit, while files takes either direction. The number
// needs digits before any point, no exponent, one sign and a single closing '%'. Names are
// case-sensitive, and a trailing comma is an empty condition.
INSTANTIATE_TEST_SUITE_P(
    Cases, GateGrammar,
    ::testing::Values(GrammarCase{"speed<-10%", "", "speed", true, false, -10},
                      GrammarCase{" speed <= -2.5 % ", "", "speed", true, true, -2.5},
                      GrammarCase{"open_p50>+50%", "", "open_p50", false, false, 50},
                      GrammarCase{"failures>=0%", "", "failures", false, true, 0},
                      GrammarCase{"files<-1%", "", "files", true, false, -1},
                      GrammarCase{"files>1%", "", "files", false, false, 1},
                      GrammarCase{"speed<10%", "speed is better higher", "", true, false, 0},
                      GrammarCase{"speed>-10%", "speed is better higher", "", true, false, 0},
                      GrammarCase{"read_time<-5%", "read_time is better lower", "", true, false, 0},
                      GrammarCase{"bogus<-1%", "no measure named 'bogus'", "", true, false, 0},
                      GrammarCase{"slowest_file<-1%", "no measure named 'slowest_file'", "", true, false, 0},
                      GrammarCase{"Speed<-10%", "no measure before", "", true, false, 0},
                      GrammarCase{"speed=-10%", "no '<' or '>'", "", true, false, 0},
                      GrammarCase{"speed", "no '<' or '>'", "", true, false, 0},
                      GrammarCase{"speed<-10", "a change in per cent", "", true, false, 0},
                      GrammarCase{"speed<-1e3%", "a change in per cent", "", true, false, 0},
                      GrammarCase{"speed<-.5%", "a change in per cent", "", true, false, 0},
                      GrammarCase{"speed<-10%%", "a change in per cent", "", true, false, 0},
                      GrammarCase{"speed<-10%x", "a change in per cent", "", true, false, 0},
                      GrammarCase{"speed<--10%", "a change in per cent", "", true, false, 0},
                      GrammarCase{"", "an empty condition", "", true, false, 0},
                      GrammarCase{"speed<-10%,", "an empty condition", "", true, false, 0}));

// Commas separate conditions, and a condition's text is kept without the spaces around it. One bad
// condition empties the whole result and the problem names it.
TEST(GateGrammar, SeveralConditionsByCommas) {
    std::string problem;
    const auto c = parseGateConditions("speed<-10%, open_p50>+50%,failures>0%", problem);
    ASSERT_EQ(c.size(), 3u) << problem;
    EXPECT_EQ(c[1].key, "open_p50");
    EXPECT_EQ(c[1].text, "open_p50>+50%");
    EXPECT_TRUE(parseGateConditions("speed<-10%,bogus>1%", problem).empty());
    EXPECT_NE(problem.find("bogus"), std::string::npos);
}

// The durations set the speeds, since each run reads the same 100 MB.
struct VerdictCase {
    const char* name;
    const char* condition;
    std::int64_t oldMs, newMs;  // the runs' durations: speed falls as they grow
    std::int64_t oldFailures, newFailures;
    bool failed, unknown;
};

class GateVerdicts : public ::testing::TestWithParam<VerdictCase> {};

// Each case has one condition. The verdict line must begin with that condition and say whether it
// passed or failed.
TEST_P(GateVerdicts, FailsOnlyPastTheLimit) {
    const VerdictCase& v = GetParam();
    json a = runOf(v.oldMs), b = runOf(v.newMs);
    a["failures"] = v.oldFailures;
    b["failures"] = v.newFailures;
    // A duration of 0 stands for a new run with no speed: its elapsed_ms and bytes_per_second are
    // removed, and the gate reports the condition as unknown and failed.
    if (v.newMs == 0) {
        b.erase("elapsed_ms");
        b.erase("bytes_per_second");
    }
    const Comparison c = compareReportSets({inputOf("a", a)}, {inputOf("b", b)});
    std::string problem;
    const auto verdicts = checkGate(parseGateConditions(v.condition, problem), c);
    ASSERT_EQ(verdicts.size(), 1u) << problem;
    EXPECT_EQ(verdicts[0].failed, v.failed);
    EXPECT_EQ(verdicts[0].unknown, v.unknown);
    const std::string line = gateVerdictText(verdicts[0], c);
    EXPECT_EQ(line.rfind(v.condition, 0), 0u) << line;
    EXPECT_NE(line.find(v.failed ? ": failed" : ": passed"), std::string::npos) << line;
}

// A fall of exactly 20 % passes "<-20%" but fails "<=-20%". Going from 0 to 3 failures is an
// infinite change that passes any limit, while 4 to 2 is -50 % and passes ">0%".
INSTANTIATE_TEST_SUITE_P(
    Cases, GateVerdicts,
    ::testing::Values(
        // 10 MB/s against 8 (-20 %), 9.52... (-4.8 %), 12.5 (+25 %).
        VerdictCase{"SlowerPastTheLimit", "speed<-10%", 10'000, 12'500, 0, 0, true, false},
        VerdictCase{"SlowerWithinTheLimit", "speed<-10%", 10'000, 10'500, 0, 0, false, false},
        VerdictCase{"Faster", "speed<-10%", 10'000, 8'000, 0, 0, false, false},
        VerdictCase{"AtTheLimitPasses", "speed<-20%", 10'000, 12'500, 0, 0, false, false},
        VerdictCase{"AtTheLimitOrEqualFails", "speed<=-20%", 10'000, 12'500, 0, 0, true, false},
        VerdictCase{"ReadTimeRose", "read_time>+20%", 10'000, 12'500, 0, 0, true, false},
        VerdictCase{"NoNewSpeed", "speed<-10%", 10'000, 0, 0, 0, true, true},
        // From no failures to some: an unbounded rise.
        VerdictCase{"FailuresFromNone", "failures>0%", 10'000, 10'000, 0, 3, true, false},
        VerdictCase{"NoFailuresEither", "failures>0%", 10'000, 10'000, 0, 0, false, false},
        VerdictCase{"FewerFailures", "failures>0%", 10'000, 10'000, 4, 2, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A speed drop from 10 to 8 MB/s (-20 %) fails "speed<-10%". The text, Markdown and JSON forms
// must all show the figures, the change and the gate's verdict.
TEST(CompareText, EveryFormSaysTheMeasuresAndTheGate) {
    const Comparison c = compareReportSets({inputOf("a.json", runOf(10'000))}, {inputOf("b.json", runOf(12'500))});
    std::string problem;
    const auto gate = checkGate(parseGateConditions("speed<-10%", problem), c);
    const std::string text = compareTextReport(c, gate);
    EXPECT_NE(text.find("speed"), std::string::npos);
    EXPECT_NE(text.find("10.0 MB/s"), std::string::npos) << text;
    EXPECT_NE(text.find("8.0 MB/s"), std::string::npos) << text;
    EXPECT_NE(text.find("-20.0 %"), std::string::npos) << text;
    EXPECT_NE(text.find("Gate:           speed<-10%: failed, speed -20.0 %"), std::string::npos) << text;
    const std::string md = compareMarkdownReport(c, gate);
    // The Markdown opens with the gate's verdict before anything else.
    EXPECT_EQ(md.rfind("**Gate failed**", 0), 0u) << md;
    EXPECT_NE(md.find("| Speed (bytes over the test's elapsed time) (`speed`) | 10.0 MB/s | 8.0 MB/s | -20.0 % |"),
              std::string::npos)
        << md;
    const json j = compareReportObject(c, gate);
    EXPECT_EQ(j["kind"], "comparison");
    EXPECT_EQ(j["gate_failed"], true);
    EXPECT_EQ(j["gate"][0]["measure"], "speed");
    EXPECT_EQ(j["measures"][0]["key"], "speed");
    EXPECT_DOUBLE_EQ(j["measures"][0]["change_percent"].get<double>(), -20.0);
    EXPECT_DOUBLE_EQ(j["measures"][0]["old"]["median"].get<double>(), 10.0);
    // A cell's marks are escaped, so a path never breaks the table.
    json odd = runOf(10'000);
    odd["slowest"]["by_time"] = {{{"path", "/a|b*c`d"}, {"time_ns", 5}}};
    const std::string oddMd = compareMarkdownReport(
        compareReportSets({inputOf("a.json", odd)}, {inputOf("b.json", odd)}), {});
    EXPECT_NE(oddMd.find("/a\\|b\\*c\\`d"), std::string::npos) << oddMd;
}

// Changes get one decimal. '+' appears only when the rounded value is above zero, so 0.04 reads
// "0.0 %". An infinite change reads "from 0", and a missing one is empty.
TEST(CompareText, ChangeAndFigureForms) {
    EXPECT_EQ(compareChangeText(-20.04, {}), "-20.0 %");
    EXPECT_EQ(compareChangeText(0.04, {}), "0.0 %");
    EXPECT_EQ(compareChangeText(7.06, {}), "+7.1 %");
    EXPECT_EQ(compareChangeText(std::nullopt, {}), "");
    EXPECT_EQ(compareChangeText(INFINITY, {}), "from 0");
    // A count measure shows whole numbers without a decimal, but a median of two counts can end in
    // .5 and keeps it; a missing figure is "-".
    const ComparedMeasure files{"Files read", "", 0, {}, {}, {}, {}, {}, "files", ComparedMeasure::Better::Neither};
    EXPECT_EQ(compareFigureText(12.0, files, {}), "12");
    EXPECT_EQ(compareFigureText(7.5, files, {}), "7.5");  // a median of two counts
    EXPECT_EQ(compareFigureText(std::nullopt, files, {}), "-");
}

}  // namespace
}  // namespace morvick
