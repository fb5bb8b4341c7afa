// Ctrl-C: the program prints what it measured so far at once, "partial"
// in JSON, and ends with 130, even when a read or a directory open hangs on
// a dead share.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// From Ctrl-C to the whole report on stdout.
constexpr auto kAtOnce = 100ms;

struct Interrupted {
    ChildOutcome outcome;
    Clock::duration toReport{};
    nlohmann::json json;
};

// Starts `argv`, waits for `ready` on stderr (or `delay`), presses Ctrl-C.
Interrupted interrupt(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const char* ready, std::chrono::milliseconds delay = 0ms, int sig = SIGINT) {
    Interrupted r;
    ChildProcess p(argv, {}, env);
    if (ready) {
        EXPECT_TRUE(p.waitForErr(ready, 20s)) << "never got to the stall: " << p.err();
    }
    if (delay.count()) p.waitForOut("never printed", delay);
    const auto pressed = Clock::now();
    p.signal(sig);
    // The report ends with the JSON object's closing brace.
    EXPECT_TRUE(p.waitForOut("}\n", 10s)) << "no report after Ctrl-C";
    r.toReport = Clock::now() - pressed;
    std::cout << "[ info ] Ctrl-C to report: "
              << std::chrono::duration_cast<std::chrono::microseconds>(r.toReport).count() << " us\n";
    r.outcome = p.finish(10s);
    EXPECT_FALSE(r.outcome.timedOut) << "still running after Ctrl-C";
    try {
        r.json = nlohmann::json::parse(r.outcome.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.outcome.out;
    }
    return r;
}

TEST(CliInterrupt, HangingReadInTheTest) {
    TempTree tree;
    const std::string stuck = tree.fileOfSize("stuck.bin", 300000);
    tree.fileOfSize("sub/other.bin", 1000);
    const Interrupted r = interrupt({MORVICK_CLI_STALLED_PATH, "--json", tree.root()},
                                    {{"MORVICK_STALL_READ", stuck}}, "stalled");
    EXPECT_EQ(r.outcome.exitCode, 130) << r.outcome.err;
    EXPECT_LT(r.toReport, kAtOnce);
    EXPECT_EQ(r.json["partial"], true);
    EXPECT_EQ(r.json["total_files"], 2);
    EXPECT_EQ(r.json["total_bytes"], 301000);
    // The first read of the stuck file is in; the file itself is not done.
    EXPECT_GE(r.json["processed_bytes"].get<std::int64_t>(), 65535);
    EXPECT_LT(r.json["processed_bytes"].get<std::int64_t>(), 301000);
    EXPECT_LT(r.json["processed_files"].get<std::int64_t>(), 2);
    EXPECT_FALSE(r.json["elapsed_ms"].is_null());
}

// SIGTERM (a service manager, `kill`) and SIGHUP (an ssh session to a fleet
// host that dropped) end the run as Ctrl-C does: the partial report, then
// 130, never the signal's own end with nothing printed.
TEST(CliInterrupt, TermAndHangupGiveThePartialReport) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempTree tree;
        const std::string stuck = tree.fileOfSize("stuck.bin", 300000);
        const Interrupted r = interrupt({MORVICK_CLI_STALLED_PATH, "--json", tree.root()},
                                        {{"MORVICK_STALL_READ", stuck}}, "stalled", 0ms, sig);
        EXPECT_EQ(r.outcome.exitCode, 130) << r.outcome.err;
        EXPECT_EQ(r.json["partial"], true);
        EXPECT_GE(r.json["processed_bytes"].get<std::int64_t>(), 65535);
    }
}

TEST(CliInterrupt, HangingDirectoryInTheSurvey) {
    TempTree tree;
    tree.fileOfSize("a.bin", 10);
    tree.fileOfSize("sub/b.bin", 10);
    const Interrupted r = interrupt({MORVICK_CLI_STALLED_PATH, "--json", tree.root()},
                                    {{"MORVICK_STALL_DIR", tree.path("sub/")}}, "stalled");
    EXPECT_EQ(r.outcome.exitCode, 130) << r.outcome.err;
    EXPECT_LT(r.toReport, kAtOnce);
    EXPECT_EQ(r.json["partial"], true);
    EXPECT_EQ(r.json["total_dirs"], 1);  // sub, entered when the share stopped answering
    EXPECT_EQ(r.json["total_files"], 1);
    EXPECT_EQ(r.json["processed_files"], 0);
    EXPECT_TRUE(r.json["elapsed_ms"].is_null());  // the test never started
}

// The real program on a file far too big to finish: interrupted mid-read.
TEST(CliInterrupt, LongRunOfThePlainProgram) {
    TempTree tree;
    constexpr std::int64_t kHuge = std::int64_t{64} << 30;
    tree.sparseFile("huge.bin", kHuge);
    const Interrupted r = interrupt({MORVICK_CLI_PATH, "--json", tree.root()}, {}, nullptr, 300ms);
    EXPECT_EQ(r.outcome.exitCode, 130) << r.outcome.err;
    EXPECT_LT(r.toReport, kAtOnce);
    EXPECT_EQ(r.json["partial"], true);
    EXPECT_EQ(r.json["total_bytes"], kHuge);
    EXPECT_LT(r.json["processed_bytes"].get<std::int64_t>(), kHuge);
}

// The start directory's open never returns (a dead share): Ctrl-C still
// ends the program at once, saying which directory did not answer.
TEST(CliInterrupt, StartDirectoryThatNeverOpens) {
    TempTree tree;
    tree.fileOfSize("a.bin", 10);
    ChildProcess p({MORVICK_CLI_STALLED_PATH, "--json", tree.root()}, {}, {{"MORVICK_STALL_DIR", tree.root() + "/"}});
    ASSERT_TRUE(p.waitForErr("stalled", 20s)) << p.err();
    const auto pressed = Clock::now();
    p.signal(SIGINT);
    EXPECT_TRUE(p.waitForErr("interrupted", 10s));
    EXPECT_LT(Clock::now() - pressed, kAtOnce);
    const ChildOutcome r = p.finish(10s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_NE(r.err.find("morvick-cli: interrupted while opening directory '" + tree.root() + "'"), std::string::npos)
        << r.err;
}

// `timeout -s INT` signals the program and then its process group, so two
// signals come at once: the second must not end the program before the
// partial result is out. Each run stops at a different point of a read far
// too long to finish, from the program's first moments on (the program must
// be running main() by then, under sanitizers too). bench/timeout_runs.sh
// makes the 40 runs at 0.5 s, as a script bounds a run.
TEST(CliInterrupt, EveryRunUnderTimeoutPrintsThePartialResult) {
    if (::access("/usr/bin/timeout", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/timeout";
    TempTree tree;
    tree.sparseFile("huge.bin", std::int64_t{64} << 30);
    tree.fileOfSize("sub/small.bin", 100);
    // A signal before main() ends any program; the runs begin well after
    // this build's start-up (slow under sanitizers) has had time.
    const auto started = Clock::now();
    ASSERT_EQ(runChild({MORVICK_CLI_PATH, "--version"}).exitCode, 0);
    const double startup = std::chrono::duration<double>(Clock::now() - started).count();
    const double first = std::max(0.1, 3 * startup);
    int failures = 0;
    for (int run = 0; run < 12 && failures < 3; ++run) {
        const std::string after = std::to_string(first + 0.01 * (run % 12));
        const ChildOutcome r = runChild({"/usr/bin/timeout", "--preserve-status", "-s", "INT", after, MORVICK_CLI_PATH,
                                         "--json", tree.root()},
                                        20s);
        SCOPED_TRACE("run " + std::to_string(run) + ", signals after " + after + " s");
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 130) << r.err;
        nlohmann::json j;
        try {
            j = nlohmann::json::parse(r.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "no JSON: " << e.what() << "\n" << r.out << r.err;
        }
        EXPECT_EQ(j.value("partial", false), true);
        if (::testing::Test::HasFailure()) ++failures;
    }
}

}  // namespace
}  // namespace morvick::test
