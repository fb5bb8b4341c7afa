// What a host's report gives a fleet's merge: its kind and host, the run id,
// the test's wall-clock stamps and its timeline of bytes.

#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numeric>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/tick.h"
#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"
#include "text/utc_time.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

nlohmann::json parsed(const std::string& out) {
    try {
        return nlohmann::json::parse(out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << out;
        return {};
    }
}

std::int64_t momentOf(const nlohmann::json& v) {
    std::string why;
    const auto ms = parseMoment(v.get<std::string>(), &why);
    EXPECT_TRUE(ms.has_value()) << v << ": " << why;
    return ms.value_or(0);
}

TEST(CliStamps, TheTestsStampsLieInTheRunsWallTimeAndItsTimelineAddsUpToItsBytes) {
    TempTree tree;
    // Enough that the test spans several of the timeline's 50 ms intervals.
    for (int i = 0; i < 60; ++i) tree.fileOfSize("d" + std::to_string(i % 6) + "/f" + std::to_string(i), 300001 + i);
    const std::int64_t before = platform::systemClockMs();
    const ChildOutcome r =
        runChild({MORVICK_CLI_PATH, "--quiet", "--json", "--cold", "--run-id", "fleet 7: nightly", tree.root()}, 60s);
    const std::int64_t after = platform::systemClockMs();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parsed(r.out);
    EXPECT_EQ(j["kind"], "host");
    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(name, sizeof name), 0);
    EXPECT_EQ(j["host"], name);
    EXPECT_EQ(j["run_id"], "fleet 7: nightly");

    const std::int64_t started = momentOf(j["test_started_at"]);
    const std::int64_t ended = momentOf(j["test_ended_at"]);
    // The report's form, to the millisecond.
    EXPECT_EQ(j["test_started_at"].get<std::string>().size(), std::string("2026-12-17T13:09:55.123Z").size());
    EXPECT_LE(before, started);
    EXPECT_LE(started, ended);
    EXPECT_LE(ended, after);
    // The test's own time (the worker's clock) fits between the stamps,
    // give or take the millisecond each stamp drops.
    EXPECT_LE(j["read_seconds"].get<double>() * 1000, static_cast<double>(ended - started + 2));

    const nlohmann::json& t = j["timeline"];
    ASSERT_TRUE(t.is_object()) << j.dump();
    const std::int64_t interval = t["interval_ms"].get<std::int64_t>();
    const auto bytes = t["bytes"].get<std::vector<std::int64_t>>();
    EXPECT_GE(interval, 50);
    ASSERT_FALSE(bytes.empty());
    for (std::int64_t b : bytes) EXPECT_GE(b, 0);
    EXPECT_EQ(std::accumulate(bytes.begin(), bytes.end(), std::int64_t{0}), j["processed_bytes"].get<std::int64_t>());
    // The buckets cover the worker's own test time, from its start (the
    // stamp above), and no more; in whole milliseconds.
    const std::int64_t readMs = std::llround(j["read_seconds"].get<double>() * 1e9) / 1'000'000;
    EXPECT_GE(static_cast<std::int64_t>(bytes.size()) * interval, readMs);
    EXPECT_LT(static_cast<std::int64_t>(bytes.size() - 1) * interval, std::max<std::int64_t>(readMs, 1));

    const ChildOutcome text =
        runChild({MORVICK_CLI_PATH, "--quiet", "--run-id", "fleet 7: nightly", tree.root()}, 60s);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* line : {"Run id:         fleet 7: nightly\n", "Test started:   20", "Test ended:     20"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
}

TEST(CliStamps, ARunWhoseTestNeverBeganHasNoStampsAndNoTimeline) {
    TempTree tree;
    tree.file("a.txt", "a");
    // A directory whose path passes the limit stops the survey with an error.
    std::string deep = "d";
    while (tree.path(deep).size() < 260) deep += "/" + std::string(40, 'x');
    tree.file(deep + "/f.txt", "f");
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--quiet", "--json", tree.root()});
    ASSERT_EQ(r.exitCode, 1) << r.err;
    const nlohmann::json j = parsed(r.out);
    ASSERT_TRUE(j.contains("error")) << r.out;
    EXPECT_EQ(j["kind"], "host");
    EXPECT_TRUE(j["test_started_at"].is_null());
    EXPECT_TRUE(j["test_ended_at"].is_null());
    EXPECT_TRUE(j["run_id"].is_null());
    EXPECT_EQ(j["timeline"]["bytes"], nlohmann::json::array());
}

TEST(CliStamps, BadRunIdsAreUsageErrors) {
    TempTree tree;
    tree.file("a.txt", "a");
    const std::string tooLong(65, 'x');
    for (const std::string& bad : {std::string(), tooLong, std::string("tab\there"), std::string("line\n"),
                                   std::string("caf\xc3\xa9"), std::string("del\x7f")}) {
        const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--quiet", "--run-id", bad, tree.root()});
        EXPECT_EQ(r.exitCode, 2) << "'" << bad << "': " << r.err;
        EXPECT_NE(r.err.find("--run-id: "), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    const ChildOutcome ok = runChild({MORVICK_CLI_PATH, "--quiet", "--json", "--run-id", std::string(64, '~'), tree.root()});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_EQ(parsed(ok.out)["run_id"], std::string(64, '~'));
}

}  // namespace
}  // namespace morvick::test
