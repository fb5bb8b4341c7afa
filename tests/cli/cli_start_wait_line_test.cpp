// The wait for --start-at on a real terminal (a pseudo-terminal): the live
// line counts the seconds down, and the report replaces it.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/tick.h"
#include "tests/support/temp_tree.h"
#include "text/utc_time.h"

namespace morvick::test {
namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(CliStartWaitLine, CountsTheSecondsDownAndLeavesOnlyTheReport) {
    TempTree tree;
    tree.fileOfSize("f", 1000);
    // A moment 2.5 s ahead leaves room for the countdown to show 2 s and then 1 s before the test
    // starts.
    const std::string at = utcMillisText(platform::systemClockMs() + 2500);
    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 40;
    int master = -1;
    // forkpty makes a 100x40 pseudo-terminal the child's terminal, so the CLI sees a real terminal
    // and draws its live line. The master end stays with the test.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0) << "forkpty failed";
    // In the child, SIGINT is reset to its default before exec, and 127 marks an exec that failed.
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::execl(MORVICK_CLI_PATH, MORVICK_CLI_PATH, "--start-at", at.c_str(), tree.root().c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string bytes;
    const auto until = Clock::now() + 30s;
    for (;;) {
        if (Clock::now() > until) {
            ADD_FAILURE() << "the run did not end";
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{master, POLLIN, 0};
        // A 50 ms poll lets the 30 s deadline be checked even while the child writes nothing. Once
        // the child's side closes, read returns 0 or an error and the loop ends.
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << bytes;
    // Each second once, counting down.
    const std::size_t two = bytes.find("\r\033[KWaiting to start: 2 s");
    const std::size_t one = bytes.find("\r\033[KWaiting to start: 1 s");
    ASSERT_NE(two, std::string::npos) << bytes;
    ASSERT_NE(one, std::string::npos) << bytes;
    EXPECT_LT(two, one);
    // Searching from one + 5 skips the "1 s" line already found.
    EXPECT_EQ(bytes.find("Waiting to start: 1 s", one + 5), std::string::npos) << "drawn twice";
    EXPECT_EQ(bytes.find("Waiting to start: 0 s"), std::string::npos);
    // The line is erased before anything else is written over it.
    const std::size_t report = bytes.find("Directory:");
    ASSERT_NE(report, std::string::npos) << bytes;
    // The search starts 4 bytes in, which skips the 4-byte "\r\033[K" that began the "1 s" line,
    // so a second erase must come before the report.
    EXPECT_NE(bytes.substr(one, report - one).find("\r\033[K", 4), std::string::npos);
}

}  // namespace
}  // namespace morvick::test
