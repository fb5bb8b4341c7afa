// Ctrl-C: the program prints what it measured so far at once, "partial"
// in JSON, and ends with 130, even when a read or a directory open hangs on
// a dead share.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// From Ctrl-C to the whole report on stdout. What it tells apart: a report
// that comes at once (well under a second, even under sanitizers on a loaded
// machine) from one that waits for a read that never returns, or for a
// 64 GiB read to end; seconds of margin either way.
constexpr auto kAtOnce = 3s;

// Whether the process `pid` holds `path` open: the event that a read of it
// has begun, which a fixed delay only guesses at on a loaded machine.
bool holdsOpen(pid_t pid, const std::string& path) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError) == path) return true;
    }
    return false;
}

struct Interrupted {
    ChildOutcome outcome;
    Clock::duration toReport{};
    nlohmann::json json;
};

// Starts `argv`, waits for `ready` on stderr (or for the program to hold
// `opened` open), presses Ctrl-C.
Interrupted interrupt(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const char* ready, const std::string& opened = {}, int sig = SIGINT) {
    Interrupted r;
    ChildProcess p(argv, {}, env);
    if (ready) {
        EXPECT_TRUE(p.waitForErr(ready, 20s)) << "never got to the stall: " << p.err();
    }
    if (!opened.empty()) {
        const auto limit = Clock::now() + 30s;
        while (!holdsOpen(p.pid(), opened) && Clock::now() < limit) std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(holdsOpen(p.pid(), opened)) << "never opened " << opened << ": " << p.err();
    }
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
    // The first read of the stuck file is in; the file itself is not done,
    // and is named as cut off, its bytes apart from the whole files'.
    EXPECT_EQ(r.json["processed_files"], 0);
    EXPECT_EQ(r.json["processed_bytes"], 0);
    ASSERT_TRUE(r.json["interrupted_file"].is_object()) << r.outcome.out;
    EXPECT_EQ(r.json["interrupted_file"]["path"], stuck);
    EXPECT_GE(r.json["interrupted_file"]["bytes_read"].get<std::int64_t>(), 65535);
    EXPECT_LT(r.json["interrupted_file"]["bytes_read"].get<std::int64_t>(), 300000);
    EXPECT_TRUE(r.json["average_file_ms"].is_null());
    EXPECT_TRUE(r.json["max_file_ms"].is_null());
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
                                        {{"MORVICK_STALL_READ", stuck}}, "stalled", {}, sig);
        EXPECT_EQ(r.outcome.exitCode, 130) << r.outcome.err;
        EXPECT_EQ(r.json["partial"], true);
        // The stuck file's first read is in, as the file cut off.
        ASSERT_TRUE(r.json["interrupted_file"].is_object()) << r.outcome.out;
        EXPECT_GE(r.json["interrupted_file"]["bytes_read"].get<std::int64_t>(), 65535);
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
    const std::string huge = tree.sparseFile("huge.bin", kHuge);
    const Interrupted r = interrupt({MORVICK_CLI_PATH, "--json", tree.root()}, {}, nullptr, huge);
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
    const double first = std::max(0.25, 5 * startup);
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
