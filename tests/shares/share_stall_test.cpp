// morvick-cli's live line over a share whose read does not answer for 8 s:
// it says "no answer for N s" beside the phase within 6 s of the read's start, goes back to
// the figures once the read returns, and the report counts the stall.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "tests/shares/share_tests_common.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the terminal got, each chunk with when it came.
struct Received {
    std::vector<std::pair<Clock::time_point, std::string>> chunks;
    std::string all() const {
        std::string s;
        for (const auto& c : chunks) s += c.second;
        return s;
    }
    // When `text` was first whole in what came, or nullopt.
    std::optional<Clock::time_point> firstSeen(const std::string& text, std::size_t from = 0) const {
        std::string s;
        for (const auto& c : chunks) {
            s += c.second;
            if (s.find(text, from) != std::string::npos) return c.first;
        }
        return std::nullopt;
    }
    // When a whole refresh of the line (from one "\r" to the next) after
    // `from` first held `has` and not `hasNot`, or nullopt.
    std::optional<Clock::time_point> firstLineWithout(const std::string& has, const std::string& hasNot,
                                                      std::size_t from) const {
        std::string s;
        for (const auto& c : chunks) {
            s += c.second;
            for (std::size_t at = s.find('\r', from); at != std::string::npos; at = s.find('\r', at + 1)) {
                const std::size_t end = s.find('\r', at + 1);
                if (end == std::string::npos) break;
                const std::string_view line(s.data() + at, end - at);
                if (line.find(has) != std::string::npos && line.find(hasNot) == std::string::npos) return c.first;
            }
        }
        return std::nullopt;
    }
};

TEST(ShareNoAnswer, TheLiveLineSaysSoWhileTheReadHangs) {
    TempTree source, scratch;
    source.fileOfSize("slow.bin", 1000);
    // Read after the slow file, for as long as the test lets it run.
    source.sparseFile("sub/huge.bin", std::int64_t{32} << 30);
    FaultFs fs(source.root(), scratch.root(), {"op=read,path=/slow.bin,delay=8000"});
    if (!fs.unavailable().empty()) GTEST_SKIP() << fs.unavailable();

    winsize ws{};
    ws.ws_col = 200;
    ws.ws_row = 40;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGINT, SIG_DFL);
        const std::string root = fs.root();
        ::execl(MORVICK_CLI_PATH, MORVICK_CLI_PATH, "--json", root.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Received got;
    std::optional<Clock::time_point> opened;
    bool pressed = false;
    const auto until = Clock::now() + 60s;
    for (;;) {
        if (Clock::now() > until) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "the run did not end";
            break;
        }
        if (!opened && waitForOpen(pid, fs.root(), "/slow.bin", 1)) opened = Clock::now();
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.chunks.emplace_back(Clock::now(), std::string(buf, static_cast<std::size_t>(n)));
        // Once the big file is under way after the stall, the test has seen
        // all it needs.
        const std::string all = got.all();
        const std::size_t stall = all.find("no answer for");
        if (!pressed && stall != std::string::npos &&
            got.firstLineWithout("Testing disk speed", "no answer for", stall)) {
            ::kill(pid, SIGINT);
            pressed = true;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);

    ASSERT_TRUE(opened) << got.all();
    // Beside the phase, which stays first on the line.
    const auto shown = got.firstSeen("no answer for 5 s");
    ASSERT_TRUE(shown) << got.all();
    EXPECT_LE(*shown - *opened, 6s);
    EXPECT_GE(*shown - *opened, 4s);
    // Gone once the read returned, at 8 s, while the run goes on.
    const std::string all = got.all();
    const std::size_t stallAt = all.find("no answer for");
    ASSERT_NE(stallAt, std::string::npos) << all;
    const auto back = got.firstLineWithout("Testing disk speed", "no answer for", stallAt);
    ASSERT_TRUE(back) << all;
    EXPECT_GE(*back - *opened, 7s);
    EXPECT_LE(*back - *opened, 10s);

    const std::size_t json = all.find("{\r\n");
    ASSERT_NE(json, std::string::npos) << all;
    std::string text = all.substr(json);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const nlohmann::json j = nlohmann::json::parse(text.substr(0, text.rfind('}') + 1));
    EXPECT_EQ(j.value("stalls", -1), 1);
    ASSERT_EQ(j["stalled"].size(), 1u);
    EXPECT_EQ(j["stalled"][0]["path"], fs.root() + "/slow.bin");
    EXPECT_EQ(j["stalled"][0]["op"], "read");
    EXPECT_GE(j["stalled"][0]["ms"].get<std::int64_t>(), 7000);
}

}  // namespace
}  // namespace morvick::test
