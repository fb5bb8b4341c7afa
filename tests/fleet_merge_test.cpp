// The merge of a fleet's host reports: what it refuses, what it sums, and
// the figures over time (span, common window, skew, stragglers) on reports
// with known numbers.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "display/fleet_json.h"
#include "display/fleet_merge.h"
#include "display/fleet_text.h"
#include "display/history_view.h"
#include "display/run_comparison.h"
#include "display/run_history.h"
#include "display/speed_terms.h"
#include "tests/support/temp_tree.h"
#include "tests/support/fleet_reports.h"
#include "text/utc_millis.h"

namespace morvick {
namespace {

using nlohmann::json;
using test::HostSpec;
using test::hostReport;
using test::kFleetT0Ms;

// The third member of HostReportFile is left value-initialised; only the name and the parsed
// report are given.
HostReportFile given(std::string file, json report) { return {std::move(file), std::move(report), {}}; }

// Two shards of one run, a.json and b.json, each read over the same 10 s.
std::vector<HostReportFile> twoShards() {
    // These use hostReport's defaults, which the tests below rely on as 10 files and 1,000 bytes
    // per host, run "run-1" and a read size of 65535.
    return {given("a.json", hostReport({.host = "h0", .shard = 0, .shards = 2})),
            given("b.json", hostReport({.host = "h1", .shard = 1, .shards = 2}))};
}

// The report of a merge that must not be refused.
FleetReport merged(const FleetMerge& m) {
    // A refusal is recorded as a non-fatal failure listing every message, and an empty report is
    // returned so the calling test can go on to its checks.
    if (!m.report) {
        std::string all;
        for (const FleetRefusal& r : m.refusals) all += r.message + "\n";
        ADD_FAILURE() << "refused:\n" << all;
        return {};
    }
    return *m.report;
}

struct RefusalCase {
    const char* name;
    std::function<void(std::vector<HostReportFile>&)> change;
    const char* file;   // the file the refusal names, "" for none
    const char* field;
    const char* words;  // a text the message holds
};

class FleetRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Each case starts from two valid shards and changes one thing in b.json, so any refusal comes
// from that change alone.
TEST_P(FleetRefusals, NameTheFileAndTheField) {
    const RefusalCase& c = GetParam();
    std::vector<HostReportFile> files = twoShards();
    c.change(files);
    const FleetMerge m = mergeFleet(files);
    EXPECT_FALSE(m.report) << "merged what should be refused";
    // A shard repeated or out of range leaves another one missing: that is
    // said too, after it.
    ASSERT_FALSE(m.refusals.empty());
    // Only the first refusal is checked; a case may cause more after it.
    const FleetRefusal& r = m.refusals[0];
    EXPECT_EQ(r.file, c.file);
    EXPECT_EQ(r.field, c.field);
    // A non-empty file name must begin the message, followed by ": "; the ShardMissing case has
    // none, since no file holds the absent shard.
    if (*c.file) {
        EXPECT_EQ(r.message.rfind(std::string(c.file) + ": ", 0), 0u) << r.message;
    }
    EXPECT_NE(r.message.find(c.field), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(c.words), std::string::npos) << r.message;
}

// Dereferences the second file's report, so the callers must have at least two files whose report
// is present.
json& second(std::vector<HostReportFile>& f) { return *f[1].report; }

// Each instance is named by the case's name field, so a failure names the changed field.
INSTANTIATE_TEST_SUITE_P(
    Cases, FleetRefusals,
    ::testing::Values(
        RefusalCase{"RunId", [](auto& f) { second(f)["run_id"] = "run-2"; }, "b.json", "run_id",
                    "\"run-2\" differs from a.json's \"run-1\""},
        RefusalCase{"RunIdMissing", [](auto& f) { second(f).erase("run_id"); }, "b.json", "run_id",
                    "none differs from a.json's \"run-1\""},
        RefusalCase{"Masks", [](auto& f) { second(f)["masks"] = {"*.jpg"}; }, "b.json", "masks", "[\"*.jpg\"]"},
        RefusalCase{"Recursion", [](auto& f) { second(f)["recursive"] = false; }, "b.json", "recursive", "false"},
        RefusalCase{"ReadSize", [](auto& f) { second(f)["method"]["read_size"] = 4096; }, "b.json",
                    "method.read_size", "4096 differs from a.json's 65535"},
        RefusalCase{"CacheMode", [](auto& f) { second(f)["cold"] = true; }, "b.json", "cold", "true"},
        RefusalCase{"ShardCount",
                    [](auto& f) { second(f)["shard"] = {{"index", 1}, {"count", 3}, {"hash", "fnv1a-64"}}; },
                    "b.json", "shard.count", "3 differs from a.json's 2"},
        RefusalCase{"ShardUnshardedBesideSharded", [](auto& f) { second(f)["shard"] = nullptr; }, "b.json",
                    "shard.count", "1 differs"},
        RefusalCase{"ShardRepeated", [](auto& f) { second(f)["shard"]["index"] = 0; }, "b.json", "shard.index",
                    "shard.index 0 of 2 repeats a.json's"},
        RefusalCase{"ShardOutOfRange", [](auto& f) { second(f)["shard"]["index"] = 2; }, "b.json", "shard.index",
                    "2 is not a shard of 2"},
        RefusalCase{"ShardMissing", [](auto& f) { f.pop_back(); }, "", "shard.index",
                    "shard.index 1 of 2: in no report"},
        RefusalCase{"AlreadyMerged", [](auto& f) { second(f)["kind"] = "fleet"; }, "b.json", "kind",
                    "not a host's report"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FleetMerge, TwoWholeTreeRunsRepeatTheOneShard) {
    // With .shards = 0 each report covers the whole tree, so two such reports both claim the one
    // shard; exactly one refusal is expected.
    const FleetMerge m = mergeFleet({given("a.json", hostReport({.shards = 0})),
                                     given("b.json", hostReport({.host = "h1", .shards = 0}))});
    ASSERT_FALSE(m.report);
    ASSERT_EQ(m.refusals.size(), 1u);
    EXPECT_NE(m.refusals[0].message.find("both read the whole tree"), std::string::npos) << m.refusals[0].message;
}

// Shards 0 and 5 of 10,000: the first merge has two mismatched fields, the second has only the
// missing shards.
TEST(FleetMerge, EveryRefusalIsListedAndManyMissingShardsInOneLine) {
    std::vector<HostReportFile> files;
    for (int i : {0, 5})
        files.push_back(given("s" + std::to_string(i) + ".json",
                              hostReport({.host = "h" + std::to_string(i), .shard = i, .shards = 10000})));
    files[1].report->at("method")["read_size"] = 1;
    files[1].report->at("recursive") = false;
    FleetMerge m = mergeFleet(files);
    // Both field mismatches are reported, and no shard refusal is added to them.
    ASSERT_EQ(m.refusals.size(), 2u);  // both fields, before the shards are looked at
    // The report is replaced by a clean one, so only the 9,998 missing shards remain to be
    // refused.
    files[1].report = hostReport({.host = "h5", .shard = 5, .shards = 10000});
    m = mergeFleet(files);
    ASSERT_EQ(m.refusals.size(), 1u);
    // The first ten missing indexes (1 to 4, then 6 to 11) are listed, then the total of 10,000
    // minus the two present, all in one message.
    EXPECT_NE(m.refusals[0].message.find("shard.index 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, ... (9998 in all) of 10000"),
              std::string::npos)
        << m.refusals[0].message;
}

TEST(FleetMerge, SumsAndJoinsTheFailuresWithTheirHosts) {
    // Sums: 5 + 7 + 11 = 23 files and 500 + 700 + 1,100 = 2,300 bytes.
    std::vector<HostReportFile> files = {
        given("a.json", hostReport({.host = "alpha", .shard = 0, .shards = 3, .files = 5, .bytes = 500, .failures = 1})),
        given("b.json", hostReport({.host = "beta", .shard = 2, .shards = 3, .files = 7, .bytes = 700, .failures = 2})),
        given("c.json", hostReport({.host = "gamma", .shard = 1, .shards = 3, .files = 11, .bytes = 1100})),
    };
    // A host that counted more failures than it kept in its list.
    (*files[2].report)["failures"] = 3;
    const FleetReport& f = merged(mergeFleet(files));
    EXPECT_EQ(f.files, 23);
    EXPECT_EQ(f.bytes, 2300);
    EXPECT_EQ(f.totalFiles, 23);
    EXPECT_EQ(f.totalBytes, 2300);
    EXPECT_EQ(f.failures, 6);
    EXPECT_EQ(f.failuresNotListed, 3);
    // The joined list holds the listed failures in file order: alpha's one, then beta's two.
    ASSERT_EQ(f.failed.size(), 3u);
    EXPECT_EQ(f.failed[0].host, "alpha");
    EXPECT_EQ(f.failed[0].path, "/alpha/bad0");
    EXPECT_EQ(f.failed[1].host, "beta");
    EXPECT_EQ(f.failed[2].host, "beta");
    EXPECT_EQ(f.failed[2].path, "/beta/bad1");
    EXPECT_EQ(f.failed[2].shardIndex, 2u);
    EXPECT_FALSE(f.partial);
    ASSERT_EQ(f.hosts.size(), 3u);
    // Hosts keep the order of the files, not of the shards: beta, shard 2, is at index 1.
    EXPECT_EQ(f.hosts[1].host, "beta");
    EXPECT_EQ(f.hosts[1].shardIndex, 2u);
    EXPECT_EQ(f.hosts[1].files, 7);
    EXPECT_EQ(f.hosts[1].failures, 2);
    const std::string text = fleetTextReport(f);
    // The failure's code is shown as its system message, with the host's name before it.
    EXPECT_NE(text.find("beta: cannot read '/beta/bad1': Input/output error"), std::string::npos) << text;
    EXPECT_NE(text.find("3 of them not listed by their host"), std::string::npos) << text;
}

// A: 0 to 10 s, 100 bytes a second. B: 2.5 s to 8 s, 200 bytes a second in
// buckets of 1 s, the last one half a second (100 bytes). The window is
// 2.5 s to 8 s: A's bucket 2-3 s is cut in half (50), 3-8 s whole (500);
// all of B's 1,100 are inside.
TEST(FleetMerge, SpanAndCommonWindowOnKnownNumbers) {
    // Window bytes are 50 + 500 from A and 1,100 from B, so 1,650; over the 5.5 s window that is
    // 300 bytes a second.
    const FleetReport& f = merged(mergeFleet({
        given("a.json", hostReport({.host = "a", .shard = 0, .shards = 2, .startMs = 0, .endMs = 10'000,
                                    .bytes = 1000})),
        given("b.json", hostReport({.host = "b", .shard = 1, .shards = 2, .startMs = 2'500, .endMs = 8'000,
                                    .bytes = 1100, .timeline = {200, 200, 200, 200, 200, 100}})),
    }));
    EXPECT_EQ(f.startedAtMs, kFleetT0Ms);
    EXPECT_EQ(f.endedAtMs, kFleetT0Ms + 10'000);
    EXPECT_EQ(f.spanMs, 10'000);
    ASSERT_TRUE(f.bytesPerSecond);
    // Total 1,000 + 1,100 = 2,100 bytes over the 10 s span from the earliest start to the latest
    // end.
    EXPECT_DOUBLE_EQ(*f.bytesPerSecond, 210.0);  // 2,100 bytes over 10 s
    // B starts 2,500 ms after A, so the skew and B's start offset are both 2,500.
    EXPECT_EQ(f.startSkewMs, 2'500);
    EXPECT_EQ(f.hosts[1].startOffsetMs, 2'500);
    ASSERT_TRUE(f.window.known) << f.window.why;
    EXPECT_EQ(f.window.startMs, kFleetT0Ms + 2'500);
    EXPECT_EQ(f.window.endMs, kFleetT0Ms + 8'000);
    ASSERT_TRUE(f.window.bytes) << f.window.why;
    EXPECT_DOUBLE_EQ(*f.window.bytes, 1650.0);
    EXPECT_DOUBLE_EQ(*f.window.bytesPerSecond, 300.0);
    // Only A's 2 to 3 s bucket is cut; the window ends at 8 s on A's bucket boundary and on B's
    // own end, so nothing else is cut.
    EXPECT_EQ(f.window.cutBuckets, 1);
    // The median end is 9 s; A ends 1 s after it, exactly a tenth of the
    // span, which is not more than a tenth.
    EXPECT_EQ(f.medianEndMs, kFleetT0Ms + 9'000);
    EXPECT_FALSE(f.hosts[0].straggler);
    const std::string text = fleetTextReport(f);
    EXPECT_NE(text.find("1 bucket cut by the window's edges"), std::string::npos) << text;
    const json j = fleetReportObject(f);
    EXPECT_EQ(j["common_window"]["bytes"], 1650);
    // Buckets cut by an edge are counted in proportion to the part inside the window.
    EXPECT_EQ(j["common_window"]["edge_buckets"], "pro rata");
    // The window start, kFleetT0Ms plus 2.5 s, is written as UTC text with milliseconds.
    EXPECT_EQ(j["common_window"]["started_at"], "2026-12-17T13:00:02.500Z");
    EXPECT_EQ(j["test_ended_at"], "2026-12-17T13:00:10.000Z");
    EXPECT_EQ(j["start_skew_ms"], 2500);
}

// Two hosts that read one after the other, 1,000 bytes in 10 s each: each
// reported 100 bytes a second, and a sum of their speeds would say 200.
// The fleet read 2,000 bytes in 20 s.
TEST(FleetMerge, FleetFigureIsNotASumOfSpeeds) {
    const FleetReport& f = merged(mergeFleet({
        given("a.json", hostReport({.host = "a", .shard = 0, .shards = 2, .startMs = 0, .endMs = 10'000})),
        given("b.json", hostReport({.host = "b", .shard = 1, .shards = 2, .startMs = 10'000, .endMs = 20'000})),
    }));
    // Each host read 1,000 bytes in 10 s, so each reported 100 bytes a second.
    const double summed = *f.hosts[0].bytesPerSecond + *f.hosts[1].bytesPerSecond;
    EXPECT_DOUBLE_EQ(summed, 200.0);
    ASSERT_TRUE(f.bytesPerSecond);
    // The fleet figure is 2,000 bytes over the 20 s span, so 100, half of the summed speeds.
    EXPECT_DOUBLE_EQ(*f.bytesPerSecond, summed / 2);
    // A ends at 10 s, the same moment B starts, so no time has both hosts reading.
    EXPECT_FALSE(f.window.known);  // they never read at once
    EXPECT_NE(f.window.why.find("never all read at once"), std::string::npos) << f.window.why;
    const json j = fleetReportObject(f);
    EXPECT_EQ(j["common_window"]["known"], false);
    // With no window its speed is written as JSON null, not as 0.
    EXPECT_TRUE(j["common_window"]["bytes_per_second"].is_null());
}

TEST(FleetMerge, HostEndingWellAfterTheMedianIsAStraggler) {
    // With ends at 10, 10.5 and 20 s the median is 10.5 s, and a tenth of the 20 s span is 2 s.
    const FleetReport& f = merged(mergeFleet({
        given("a.json", hostReport({.host = "a", .shard = 0, .shards = 3, .endMs = 10'000})),
        given("b.json", hostReport({.host = "b", .shard = 1, .shards = 3, .endMs = 10'500})),
        given("c.json", hostReport({.host = "slow", .shard = 2, .shards = 3, .endMs = 20'000})),
    }));
    // Span 20 s, median end 10.5 s: c is 9.5 s after it, past 2 s; b is at it.
    EXPECT_FALSE(f.hosts[0].straggler);
    EXPECT_FALSE(f.hosts[1].straggler);
    EXPECT_TRUE(f.hosts[2].straggler);
    // 20 s minus the median end of 10.5 s gives 9,500 ms.
    EXPECT_EQ(f.hosts[2].endAfterMedianMs, 9'500);
    const std::string text = fleetTextReport(f);
    // The text names the straggler with its shard and its lateness in seconds.
    EXPECT_NE(text.find("Stragglers:     slow (shard 2, 9.5 s after the median end)"), std::string::npos) << text;
    EXPECT_EQ(fleetReportObject(f)["stragglers"][0]["host"], "slow");
}

TEST(FleetMerge, PartialHostMakesThePartialReportAndIsNamed) {
    std::vector<HostReportFile> files = twoShards();
    // Only the partial flag changes; b.json's figures stay as hostReport made them.
    second(files)["partial"] = true;
    const FleetReport& f = merged(mergeFleet(files));
    EXPECT_TRUE(f.partial);
    EXPECT_TRUE(f.hosts[1].partial);
    EXPECT_FALSE(f.hosts[0].partial);
    ASSERT_EQ(f.partialWhy.size(), 1u);
    EXPECT_EQ(f.partialWhy[0], "b.json (h1) was interrupted");
    // 10 + 10 files: a partial host's figures are still summed.
    EXPECT_EQ(f.files, 20);  // its figures so far still count
    EXPECT_EQ(fleetReportObject(f)["partial"], true);
}

TEST(FleetMerge, HostWhoseTestNeverRanLeavesNoCommonWindow) {
    std::vector<HostReportFile> files = twoShards();
    // Null stamps and zero counts describe a host whose read test never started.
    second(files)["test_started_at"] = nullptr;
    second(files)["test_ended_at"] = nullptr;
    second(files)["processed_files"] = 0;
    second(files)["processed_bytes"] = 0;
    const FleetReport& f = merged(mergeFleet(files));
    EXPECT_TRUE(f.partial);
    EXPECT_NE(f.partialWhy[0].find("never started its read test"), std::string::npos) << f.partialWhy[0];
    // The window needs every host's test times, so one host without them leaves it unknown, and
    // the reason names that host's file.
    EXPECT_FALSE(f.window.known);
    EXPECT_NE(f.window.why.find("b.json"), std::string::npos) << f.window.why;
    // The host that read is the span.
    EXPECT_EQ(f.spanMs, 10'000);
}

TEST(FleetMerge, DamagedReportIsTakenInAndNamed) {
    // The middle report is JSON cut off mid-key, so it cannot be parsed at all.
    std::vector<HostReportFile> files = {
        given("a.json", hostReport({.host = "h0", .shard = 0, .shards = 3})),
        hostReportFromText("b.json", "{\"kind\": \"host\", \"processed_fi"),  // cut off by a full disk
        given("c.json", hostReport({.host = "h2", .shard = 2, .shards = 3})),
    };
    const FleetReport& f = merged(mergeFleet(files));
    EXPECT_TRUE(f.partial);
    EXPECT_TRUE(f.hosts[1].damaged);
    // A damaged report yields no shard index, and the host's row is kept, marked damaged.
    EXPECT_FALSE(f.hosts[1].shardIndex);
    EXPECT_NE(f.hosts[1].problem.find("parse error"), std::string::npos) << f.hosts[1].problem;
    // 10 + 10 files from a.json and c.json; the damaged report adds nothing.
    EXPECT_EQ(f.files, 20);
    // Its shard, 1, is in no readable report: said, not refused.
    bool saidShard = false, saidFile = false;
    for (const std::string& w : f.partialWhy) {
        saidShard |= w.find("shard 1 of 3") != std::string::npos;
        saidFile |= w.rfind("b.json: cannot be read:", 0) == 0;
    }
    EXPECT_TRUE(saidShard);
    EXPECT_TRUE(saidFile);
    const std::string text = fleetTextReport(f);
    EXPECT_NE(text.find("b.json (damaged: cannot be read:"), std::string::npos) << text;
    // A damaged report can stand for one missing shard, not for two.
    files.pop_back();
    const FleetMerge m = mergeFleet(files);
    ASSERT_FALSE(m.report);
    EXPECT_NE(m.refusals[0].message.find("shard.index 1, 2 of 3: in no report that could be read"), std::string::npos) << m.refusals[0].message;
}

TEST(FleetMerge, ValidJsonThatIsNoHostReportIsDamaged) {
    // An array, an object without a host report's fields, and null all parse but are not host
    // reports.
    for (const char* text : {"[1, 2]", "{\"start_dir\": \"/x\"}", "null"}) {
        SCOPED_TRACE(text);
        const FleetReport& f = merged(mergeFleet({given("a.json", hostReport({.shards = 0})),
                                                  hostReportFromText("x.json", text)}));
        EXPECT_TRUE(f.partial);
        EXPECT_TRUE(f.hosts[1].damaged);
        // Only a.json's 10 files are counted.
        EXPECT_EQ(f.files, 10);
    }
}

// Text that the parser refuses in any way, a number no double holds
// included (nlohmann throws out_of_range for it, not parse_error), and
// nesting deep enough to overflow the stack of any recursive copy, compare
// or print: each is a damaged report, named, never an abort.
TEST(FleetMerge, AnyTextTheParserRefusesIsADamagedReport) {
    // 100,000 nested brackets, far past the depth limit of 64 that the expected message names.
    const std::string deep = "{\"run_id\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    const std::string deepMasks = "{\"masks\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    struct Case {
        std::string text;
        const char* words;
    };
    const Case cases[] = {
        {"{\"a\": 1e400, \"processed_files\": 1, \"processed_bytes\": 1}", "out_of_range"},
        {"{\"processed_files\": -1e400}", "out_of_range"},
        {deep, "nested deeper than 64 levels"},
        {deepMasks, "nested deeper than 64 levels"},
        {"\xff\xfe{}", "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        const FleetReport& f = merged(mergeFleet({given("a.json", hostReport({.shards = 0})),
                                                  hostReportFromText("x.json", c.text)}));
        EXPECT_TRUE(f.partial);
        ASSERT_EQ(f.hosts.size(), 2u);
        EXPECT_TRUE(f.hosts[1].damaged);
        EXPECT_NE(f.hosts[1].problem.find(c.words), std::string::npos) << f.hosts[1].problem;
        // Each time, a.json's 10 files are the only ones summed.
        EXPECT_EQ(f.files, 10);
    }
}

// Figures no run can have: the report is damaged and named, its figures
// left out, the merge partial; never a negative total or a sum that wraps.
TEST(FleetMerge, ImpossibleFiguresMakeTheReportDamaged) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* words;
    };
    const Case cases[] = {
        {"negative bytes", [](json& r) { r["processed_bytes"] = -56'000'000; }, "processed_bytes -56000000 is negative"},
        {"negative files", [](json& r) { r["processed_files"] = -1; }, "processed_files -1 is negative"},
        {"negative total", [](json& r) { r["total_bytes"] = -5; }, "total_bytes -5 is negative"},
        {"failures as text", [](json& r) { r["failures"] = "many"; }, "failures \"many\" is not a count"},
        {"negative speed", [](json& r) { r["bytes_per_second"] = -3.5; }, "bytes_per_second -3.5 is not a speed"},
        {"start in 1970", [](json& r) { r["test_started_at"] = "1970-01-01T00:00:01.000Z"; }, "before 2000"},
        {"sum overflows", [](json& r) { r["processed_bytes"] = std::numeric_limits<std::int64_t>::max(); },
         "pass the largest count"},
        {"negative slow time", [](json& r) { r["slowest"]["by_time"] = json::array({{{"path", "/x"}, {"time_ns", -4}}}); },
         "slowest.by_time holds a negative time_ns"},
        {"timeline past any count", [](json& r) { r["timeline"]["bytes"] = json::array({1e300}); },
         "more than any count of bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HostReportFile> files = {
            given("a.json", hostReport({.host = "h0", .shard = 0, .shards = 3})),
            given("b.json", hostReport({.host = "h1", .shard = 1, .shards = 3})),
            given("c.json", hostReport({.host = "h2", .shard = 2, .shards = 3, .bytes = 2000})),
        };
        c.change(*files[2].report);
        const FleetReport& f = merged(mergeFleet(files));
        EXPECT_TRUE(f.partial);
        ASSERT_EQ(f.hosts.size(), 3u);
        EXPECT_TRUE(f.hosts[2].damaged);
        EXPECT_NE(f.hosts[2].problem.find(c.words), std::string::npos) << f.hosts[2].problem;
        // a.json and b.json give 1,000 bytes and 10 files each; c.json's 2,000 bytes are left out,
        // so 2,000 bytes and 20 files.
        EXPECT_EQ(f.bytes, 2000);
        EXPECT_EQ(f.files, 20);
        // The fleet speed is still computed from the two sound hosts and stays positive.
        ASSERT_TRUE(f.bytesPerSecond);
        EXPECT_GT(*f.bytesPerSecond, 0);
        bool named = false;
        // The reason for a damaged report begins with its file name, then "damaged: ".
        for (const std::string& w : f.partialWhy) named |= w.rfind("c.json: damaged: ", 0) == 0;
        EXPECT_TRUE(named);
    }
}

// A huge value in a refused field is quoted in part, not whole.
TEST(FleetMerge, ARefusalQuotesAHugeValueInPart) {
    std::vector<HostReportFile> files = twoShards();
    // A million-byte run_id; as JSON text, with its two quote marks, it is 1,000,002 bytes.
    second(files)["run_id"] = std::string(1'000'000, 'x');
    const FleetMerge m = mergeFleet(files);
    ASSERT_FALSE(m.report);
    // The message quotes only a part of the value, staying under 600 bytes, and states the value's
    // full length.
    EXPECT_LT(m.refusals[0].message.size(), 600u);
    EXPECT_NE(m.refusals[0].message.find("1000002 bytes in all"), std::string::npos) << m.refusals[0].message;
}

TEST(FleetMerge, SlowestFilesOfTheFleetWithTheirHosts) {
    std::vector<HostReportFile> files = twoShards();
    const auto slow = [](const char* path, std::int64_t ns, double bps) {
        return json{{"path", path}, {"size", 100000}, {"time_ns", ns}, {"bytes_per_second", bps}};
    };
    (*files[0].report)["slowest"]["by_time"] = {slow("/a/1", 900, 10), slow("/a/2", 100, 50)};
    second(files)["slowest"]["by_time"] = {slow("/b/1", 500, 20)};
    second(files)["slowest"]["by_speed"] = {slow("/b/1", 500, 20)};
    const FleetReport& f = merged(mergeFleet(files));
    // by_time lists are merged and ordered by time, slowest first: 900 (/a/1), 500 (/b/1), then
    // 100 (/a/2).
    ASSERT_EQ(f.slowestByTime.size(), 3u);
    EXPECT_EQ(f.slowestByTime[0].path, "/a/1");
    EXPECT_EQ(f.slowestByTime[1].path, "/b/1");
    EXPECT_EQ(f.slowestByTime[1].host, "h1");
    EXPECT_EQ(f.slowestByTime[2].path, "/a/2");
    // Only b.json's by_speed entry is listed here, so the merged list has one, with its host.
    ASSERT_EQ(f.slowestBySpeed.size(), 1u);
    EXPECT_EQ(f.slowestBySpeed[0].host, "h1");
}

TEST(FleetMerge, MergedJsonIsAFleetsReport) {
    const json j = fleetReportObject(merged(mergeFleet(twoShards())));
    EXPECT_EQ(j["kind"], "fleet");
    EXPECT_EQ(j["run_id"], "run-1");
    EXPECT_EQ(j["shard"]["count"], 2);
    EXPECT_EQ(j["shard"]["hash"], "fnv1a-64");
    EXPECT_EQ(j["host_count"], 2);
    EXPECT_EQ(j["processed_files"], 20);
    EXPECT_EQ(j["processed_bytes"], 2000);
    EXPECT_EQ(j["method"]["read_size"], 65535);
    ASSERT_EQ(j["hosts"].size(), 2u);
    EXPECT_EQ(j["hosts"][1]["host"], "h1");
    EXPECT_EQ(j["hosts"][1]["report"], "b.json");
    EXPECT_EQ(j["hosts"][1]["shard"], 1);
    // Both shards start at the same moment, so each offset from the fleet's start is 0.
    EXPECT_EQ(j["hosts"][1]["start_offset_ms"], 0);
    // Merging it again is refused: it is no host's.
    const FleetMerge again = mergeFleet({given("fleet.json", j)});
    EXPECT_FALSE(again.report);
}

// The History window lists a merged report as one row, named by its host
// count, and compares it with a host's run on the fleet's own figures too.
TEST(FleetInHistory, OneRowAndItsFiguresInTheComparison) {
    const json fleet = fleetReportObject(merged(mergeFleet({
        given("a.json", hostReport({.host = "a", .shard = 0, .shards = 2, .endMs = 10'000, .bytes = 40'000'000})),
        given("b.json", hostReport({.host = "b", .shard = 1, .shards = 2, .startMs = 2'000, .endMs = 10'000,
                                    .bytes = 60'000'000})),
    })));
    const HistoryRowText row = historyRow(fleet);
    EXPECT_TRUE(row.fleet);
    EXPECT_EQ(row.directory, "Fleet of 2 hosts, run run-1");
    EXPECT_EQ(row.finishedAt, "2026-12-17T13:00:10.000Z");
    EXPECT_EQ(row.files, 20);
    EXPECT_EQ(row.bytes, 100'000'000);
    ASSERT_TRUE(row.bytesPerSecond);
    // 100 MB over the 10 s span is 10e6 bytes a second.
    EXPECT_DOUBLE_EQ(*row.bytesPerSecond, 10e6);  // 100 MB over the 10 s span
    EXPECT_EQ(row.masks, "*.*");
    EXPECT_EQ(row.cache, "as found");
    EXPECT_FALSE(row.partial);

    const json host = hostReport({.host = "solo", .shards = 0, .bytes = 50'000'000});
    EXPECT_FALSE(historyRow(host).fleet);
    const auto measures = comparedMeasures(host, fleet);
    const auto find = [&](const std::string& label) -> const ComparedMeasure* {
        for (const ComparedMeasure& m : measures)
            if (m.label == label) return &m;
        return nullptr;
    };
    const ComparedMeasure* speed = find(kSpeedLabel);
    ASSERT_TRUE(speed);
    // The speed row is compared in MB a second: the host's 50 MB at 5, the fleet's 100 MB over 10
    // s at 10.
    EXPECT_DOUBLE_EQ(*speed->first, 5.0);
    EXPECT_DOUBLE_EQ(*speed->second, 10.0);
    const ComparedMeasure* hosts = find("Hosts");
    ASSERT_TRUE(hosts);
    // A host's report has no host count, so its side of the row is empty.
    EXPECT_FALSE(hosts->first);
    EXPECT_EQ(hosts->second, 2.0);
    const ComparedMeasure* window = find("Speed while every host read (common window)");
    ASSERT_TRUE(window);
    // 2 s to 10 s: a's 32 MB and all of b's 60 MB.
    EXPECT_DOUBLE_EQ(*window->second, 11.5);
    const ComparedMeasure* skew = find("Start skew between the hosts");
    ASSERT_TRUE(skew);
    EXPECT_EQ(skew->second, 2000.0);
    // Two hosts' runs compare as before, with no fleet rows.
    for (const ComparedMeasure& m : comparedMeasures(host, host)) EXPECT_NE(m.label, "Hosts");
    const auto fields = compareRuns(host, fleet);
    ASSERT_GT(fields.size(), 2u);
    // Without finished_at, kind comes first, and host_count is third.
    EXPECT_EQ(fields[0].field, "kind");  // neither has a finished_at
    EXPECT_EQ(fields[0].first.text, "host");
    EXPECT_EQ(fields[0].second.text, "fleet");
    EXPECT_EQ(fields[2].field, "host_count");
}

TEST(FleetInHistory, ReportFileIsReadOrItsProblemNamesThePath) {
    test::TempTree tree;
    const std::string good = test::writeReport(tree.root(), "fleet.json", fleetReportObject(merged(mergeFleet(twoShards()))));
    const ReportFileRead read = readReportFile(good);
    ASSERT_TRUE(read.run) << read.problem;
    EXPECT_EQ((*read.run)["kind"], "fleet");
    struct Bad {
        std::string path;
        const char* words;
    };
    // A cut file, an array, a missing file, a number beyond a double, and a directory: each must
    // be refused with its own path in quotes.
    const Bad bad[] = {
        {tree.file("cut.json", "{\"kind\": \"fle"), "is not JSON: "},
        {tree.file("list.json", "[1, 2]"), "is not a run (a JSON array, not an object)"},
        {tree.path("missing.json"), "cannot read the report"},
        {tree.file("big.json", "{\"a\": 1e400}"), "is not JSON: "},
        {tree.root(), "cannot read the report"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.path);
        const ReportFileRead r = readReportFile(b.path);
        EXPECT_FALSE(r.run);
        EXPECT_NE(r.problem.find("'" + b.path + "'"), std::string::npos) << r.problem;
        EXPECT_NE(r.problem.find(b.words), std::string::npos) << r.problem;
    }
}

struct StampCase {
    const char* text;
    bool ok;
    std::int64_t ms;  // when ok
};

TEST(UtcMillis, ReadsReportStampsAndRefusesOthers) {
    // Fraction digits beyond milliseconds are dropped (123456789 gives 123), zone offsets are
    // subtracted to reach UTC, and times before the epoch give negative counts.
    const StampCase cases[] = {
        {"2026-12-17T13:00:00.000Z", true, kFleetT0Ms},
        {"2026-12-17T13:00:00Z", true, kFleetT0Ms},
        {"2026-12-17T13:00:00.5Z", true, kFleetT0Ms + 500},
        {"2026-12-17T13:00:00.123456789Z", true, kFleetT0Ms + 123},
        {"2026-12-17T14:30:00.000+01:30", true, kFleetT0Ms},
        {"2026-12-17T11:00:00-02:00", true, kFleetT0Ms},
        {"1970-01-01T00:00:00.000Z", true, 0},
        {"1969-12-31T23:59:59.999Z", true, -1},
        {"2024-02-29T00:00:00Z", true, 1'709'164'800'000},
        {"2026-02-29T00:00:00Z", false, 0},
        {"2026-04-31T00:00:00Z", false, 0},
        {"2026-13-01T00:00:00Z", false, 0},
        {"2026-12-17T24:00:00Z", false, 0},
        {"2026-12-17T13:00:00", false, 0},      // no zone
        {"2026-12-17T13:00:00.Z", false, 0},
        {"2026-12-17 13:00:00Z", false, 0},
        {"2026-12-17T13:00:00Zjunk", false, 0},
        {"", false, 0},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.text);
        // 42 is a marker: a refused text must leave the output untouched.
        std::int64_t ms = 42;
        EXPECT_EQ(parseUtcMillis(c.text, ms), c.ok);
        EXPECT_EQ(ms, c.ok ? c.ms : 42);
    }
    // Each value must come back unchanged through text and parsing, the epoch and one millisecond
    // before it included.
    for (std::int64_t ms : {kFleetT0Ms + 2'500, std::int64_t{0}, std::int64_t{-1}, std::int64_t{951'782'400'123}}) {
        std::int64_t back = 0;
        ASSERT_TRUE(parseUtcMillis(utcMillisText(ms), back)) << utcMillisText(ms);
        EXPECT_EQ(back, ms);
    }
    EXPECT_EQ(utcMillisText(kFleetT0Ms + 2'500), "2026-12-17T13:00:02.500Z");
}

}  // namespace
}  // namespace morvick
