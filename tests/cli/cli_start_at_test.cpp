// --start-at: the survey runs at once and the read test waits for the moment
// by the system clock; a moment already past starts the test late, at once;
// Ctrl-C ends the wait.

#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/tick.h"
#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"
#include "text/utc_time.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

std::string epochText(std::int64_t ms) { return "@" + std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1); }

TEST(CliStartAt, BadOrFarTimesAreUsageErrors) {
    TempTree tree;
    tree.file("a.txt", "a");
    const std::int64_t now = platform::systemClockMs();
    const struct {
        std::string value;
        const char* says;
    } cases[] = {
        {"2026-12-17T14:00:00", "no offset"},
        {"tomorrow", "no date"},
        {"@x", "seconds since 1970"},
        {utcMillisText(now + 25 * 3600 * 1000), "more than 24 hours ahead"},
        {epochText(now + 24 * 3600 * 1000 + 60000), "more than 24 hours ahead"},
    };
    for (const auto& c : cases) {
        const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--quiet", "--start-at", c.value, tree.root()});
        EXPECT_EQ(r.exitCode, 2) << c.value << ": " << r.err;
        EXPECT_NE(r.err.find("--start-at: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.value << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.value;
    }
}

TEST(CliStartAt, TheTestWaitsForAMomentAhead) {
    TempTree tree;
    for (int i = 0; i < 5; ++i) tree.fileOfSize("f" + std::to_string(i), 1000);
    const std::int64_t at = platform::systemClockMs() + 2000;
    const auto from = Clock::now();
    const ChildOutcome r =
        runChild({MORVICK_CLI_PATH, "--quiet", "--json", "--start-at", utcMillisText(at), tree.root()}, 30s);
    const auto took = Clock::now() - from;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parsed(r.out);
    EXPECT_EQ(j["start_at"], utcMillisText(at));
    EXPECT_EQ(j["start_late_ms"], 0);
    const std::int64_t started = momentOf(j["test_started_at"]);
    EXPECT_GE(started, at);
    EXPECT_LT(started, at + 1000);  // loose: a loaded machine wakes late
    EXPECT_GE(took, 1900ms);
    // The wait is not the survey's time.
    EXPECT_LT(j["survey_ms"].get<std::int64_t>(), 1500);
}

TEST(CliStartAt, AMomentAlreadyPastStartsTheTestLateAtOnce) {
    TempTree tree;
    tree.fileOfSize("f", 1000);
    const std::int64_t at = platform::systemClockMs() - 10000;
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--quiet", "--json", "--start-at", epochText(at), tree.root()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parsed(r.out);
    EXPECT_EQ(j["start_at"], utcMillisText(at));
    const std::int64_t late = j["start_late_ms"].get<std::int64_t>();
    EXPECT_GE(late, 10000);
    EXPECT_LT(late, 20000);
    EXPECT_GE(momentOf(j["test_started_at"]), at + late);

    const ChildOutcome text = runChild({MORVICK_CLI_PATH, "--quiet", "--start-at", epochText(at), tree.root()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Start at:       " + utcMillisText(at) + ": late, the survey ended "), std::string::npos)
        << text.out;
    // Without --start-at, nothing of it.
    const nlohmann::json plain = parsed(runChild({MORVICK_CLI_PATH, "--quiet", "--json", tree.root()}).out);
    EXPECT_TRUE(plain["start_at"].is_null());
    EXPECT_TRUE(plain["start_late_ms"].is_null());
}

TEST(CliStartAt, CtrlCDuringTheWaitEndsItAt130) {
    TempTree tree;
    tree.fileOfSize("f", 1000);
    // Far ahead, but within the day: only the signal ends the wait.
    const std::int64_t at = platform::systemClockMs() + 23 * 3600 * 1000;
    ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--json", "--start-at", utcMillisText(at), tree.root()});
    // The survey of one file is over long before this: it takes milliseconds,
    // and seconds under sanitizers on a loaded machine.
    std::this_thread::sleep_for(3s);
    const auto from = Clock::now();
    p.signal(SIGINT);
    const ChildOutcome r = p.finish(10s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_LT(Clock::now() - from, 2s);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const nlohmann::json j = parsed(r.out);
    EXPECT_EQ(j["partial"], true);
    EXPECT_EQ(j["total_files"], 1);
    EXPECT_EQ(j["processed_files"], 0);
    EXPECT_TRUE(j["test_started_at"].is_null());
    EXPECT_EQ(j["start_late_ms"], 0);

    // The text says the test did not start, not that it waited for the
    // moment; the line is wrapped to fit 80 columns.
    ChildProcess t({MORVICK_CLI_PATH, "--quiet", "--start-at", utcMillisText(at), tree.root()});
    std::this_thread::sleep_for(700ms);
    t.signal(SIGINT);
    const ChildOutcome text = t.finish(10s);
    EXPECT_EQ(text.exitCode, 130) << text.err;
    EXPECT_NE(text.out.find("\nStart at:       " + utcMillisText(at) +
                            ": the test did not start, interrupted\n                while it waited\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("the test waited for it"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace morvick::test
