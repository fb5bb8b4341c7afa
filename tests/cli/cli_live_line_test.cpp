// The live progress line on a real terminal (a pseudo-terminal of a set
// width): it is redrawn in place, never wider than the terminal, and a run
// leaves only its report on the screen.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What a terminal of `width` columns shows after the bytes: text, "\r",
// "\n", and "ESC [ K" (erase to the end of the line); other escapes are
// skipped. Writing past the last column wraps to the next row, as terminals
// do, and is remembered.
struct Screen {
    explicit Screen(std::size_t w) : width(w) {}
    std::size_t width;
    std::vector<std::string> rows{std::string()};
    std::size_t row = 0, col = 0;
    bool wrapped = false;

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                col = 0;
            } else if (c == '\n') {
                down();
            } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
                if (j < bytes.size() && bytes[j] == 'K' && rows[row].size() > col) rows[row].resize(col);
                i = j;
            } else {
                if (col == width) {
                    wrapped = true;
                    down();
                    col = 0;
                }
                std::string& r = rows[row];
                if (r.size() < col + 1) r.resize(col + 1, ' ');
                r[col++] = c;
            }
        }
    }
    void down() {
        if (++row == rows.size()) rows.emplace_back();
    }
    std::vector<std::string> text() const {
        std::vector<std::string> t = rows;
        while (!t.empty() && t.back().empty()) t.pop_back();
        return t;
    }
};

struct PtyRun {
    std::string bytes;
    int exitCode = -1;
    int redraws = 0;
};

// Runs morvick-cli on a terminal of `columns`, presses Ctrl-C once the read
// test's line has been drawn a few times, and reads everything to the end.
PtyRun runOnTerminal(unsigned short columns, const std::string& dir) {
    PtyRun r;
    winsize ws{};
    ws.ws_col = columns;
    ws.ws_row = 40;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return r;
    }
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        ::execl(MORVICK_CLI_PATH, MORVICK_CLI_PATH, dir.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool pressed = false;
    const auto until = Clock::now() + 30s;
    for (;;) {
        if (Clock::now() > until) {
            ADD_FAILURE() << "the run did not end";
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has closed the terminal
        r.bytes.append(buf, static_cast<std::size_t>(n));
        if (!pressed) {
            // The read test's line of the one-file tree, however much of it
            // the width leaves.
            int testLines = 0;
            for (std::size_t at = 0; (at = r.bytes.find("0/1 file", at)) != std::string::npos; ++at) ++testLines;
            if (testLines >= 3) {
                ::kill(pid, SIGINT);
                pressed = true;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (std::size_t at = 0; (at = r.bytes.find("\r\033[K", at)) != std::string::npos; ++at) ++r.redraws;
    return r;
}

class CliLiveLine : public ::testing::TestWithParam<unsigned short> {};

TEST_P(CliLiveLine, FitsTheTerminalAndLeavesOnlyTheReport) {
    const unsigned short columns = GetParam();
    TempTree tree;
    tree.sparseFile("huge.bin", std::int64_t{64} << 30);
    const PtyRun run = runOnTerminal(columns, tree.root());
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_GE(run.redraws, 3);

    // Every drawn line fits, with the last column left free. A live line
    // runs from one "\r ESC[K" to the next; the last one clears the row for
    // the report.
    std::size_t widest = 0;
    const std::string redraw = "\r\033[K";
    for (std::size_t at = run.bytes.find(redraw); at != std::string::npos;) {
        const std::size_t next = run.bytes.find(redraw, at + redraw.size());
        if (next == std::string::npos) break;
        const std::string line = run.bytes.substr(at + redraw.size(), next - at - redraw.size());
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        widest = std::max(widest, line.size());
        at = next;
    }
    EXPECT_LT(widest, columns);
    // The phase comes first on every line of the read test.
    int testLines = 0;
    for (std::size_t at = run.bytes.find(redraw); at != std::string::npos;) {
        const std::size_t next = run.bytes.find(redraw, at + redraw.size());
        if (next == std::string::npos) break;
        const std::string line = run.bytes.substr(at + redraw.size(), next - at - redraw.size());
        if (line.find("0/1 file") != std::string::npos) {
            ++testLines;
            EXPECT_EQ(line.rfind("Testing", 0), 0u) << line;
        }
        at = next;
    }
    EXPECT_GE(testLines, 3);
    if (columns >= 120) {
        EXPECT_EQ(widest, columns - 1u) << "the bar fills a wide line";
    }

    // The report is a table 74 columns wide, which a narrower terminal wraps.
    if (columns < 80) return;
    Screen screen(columns);
    screen.feed(run.bytes);
    EXPECT_FALSE(screen.wrapped);
    const std::vector<std::string> shown = screen.text();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().rfind("Directory:", 0), 0u) << "a live line was left above the report: " << shown.front();
    for (const std::string& row : shown) {
        EXPECT_EQ(row.find("Testing disk speed"), std::string::npos) << row;
        EXPECT_EQ(row.find(" b/ms"), std::string::npos) << row;
    }
    // The table's last row is on screen; what the report adds under it
    // (open and close times, sparse files) fits the width too.
    EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                           [](const std::string& row) { return row.rfind("Speed (Kb/s):", 0) == 0; }),
              shown.end());
}

// On a terminal of 24 rows the answer is still on screen at the end: the
// ten slowest files of each kind have scrolled the table away, not the
// summary under them. At 60 columns the terminal wraps the report's lines
// of 79, and the summary's rows are still among the last 24.
class CliSummaryOnScreen : public ::testing::TestWithParam<unsigned short> {};

TEST_P(CliSummaryOnScreen, TheLastRowsSayTheAnswer) {
    const unsigned short columns = GetParam();
    TempTree tree;
    for (int i = 0; i < 12; ++i) tree.fileOfSize("dir/f" + std::to_string(i) + ".bin", 70'000 + i);
    const PtyRun run = runOnTerminal(columns, tree.root());
    ASSERT_EQ(run.exitCode, 0) << run.bytes;
    Screen screen(columns);
    screen.feed(run.bytes);
    std::vector<std::string> shown = screen.text();
    ASSERT_GE(shown.size(), 24u) << "too short a report to scroll";
    shown.erase(shown.begin(), shown.end() - 24);
    std::string last;
    // A full row went on in the next one (the terminal wrapped it).
    for (const std::string& row : shown) last += row + (row.size() == columns ? "" : "\n");
    const std::size_t at = last.find("Summary:        ");
    ASSERT_NE(at, std::string::npos) << last;
    for (const char* part : {" MB/s", " files/s, ", "p50 ", "p99 ", "no failures"})
        EXPECT_NE(last.find(part, at), std::string::npos) << part << " in\n" << last;
}

INSTANTIATE_TEST_SUITE_P(Widths, CliSummaryOnScreen, ::testing::Values(80, 60),
                         [](const auto& info) { return std::to_string(info.param) + "Columns"; });

INSTANTIATE_TEST_SUITE_P(Widths, CliLiveLine, ::testing::Values(80, 60, 40, 200),
                         [](const auto& info) { return std::to_string(info.param) + "Columns"; });

}  // namespace
}  // namespace morvick::test
