// morvick-latency-proxy between the test and an echo server of its own: the
// delay holds each way, bytes arrive whole and in order on many connections
// at once, a stall holds them until resumed, and SIGTERM ends it cleanly.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/child_process.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// Sends back whatever each connection sends, and closes once it has closed.
class EchoServer {
public:
    EchoServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] {
            for (;;) {
                const int c = ::accept(listener_, nullptr, nullptr);
                if (c < 0) return;
                std::thread([c] {
                    char buf[7919];  // odd, so that the chunks do not line up with the sender's
                    for (;;) {
                        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                        if (n <= 0) break;
                        for (ssize_t done = 0; done < n;) {
                            const ssize_t w = ::send(c, buf + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
                            if (w <= 0) break;
                            done += w;
                        }
                    }
                    ::close(c);
                }).detach();
            }
        });
    }
    ~EchoServer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1, port_ = 0;
    std::thread acceptor_;
};

// The proxy, started in front of a port; port() is where it listens.
struct Proxy {
    ChildProcess child;
    int port = 0;
    Proxy(int target, const std::string& delayMs)
        : child({MORVICK_LATENCY_PROXY_PATH, "--target", std::to_string(target), "--delay-ms", delayMs}) {
        if (child.waitForOut("\n", 10s)) std::sscanf(child.out().c_str(), "port %d", &port);
    }
};

int connectTo(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(port);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

bool sendAll(int s, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// What arrives within `limit` (at most `want` bytes; fewer at an end of stream).
std::string receive(int s, std::size_t want, std::chrono::milliseconds limit) {
    std::string got;
    const auto until = Clock::now() + limit;
    char buf[65536];
    while (got.size() < want && Clock::now() < until) {
        pollfd p{s, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) continue;
        const ssize_t n = ::recv(s, buf, std::min(sizeof buf, want - got.size()), 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// Bytes that show a lost, doubled or swapped chunk: no run of them repeats.
std::string pattern(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

class LatencyProxy : public ::testing::TestWithParam<double> {};

TEST_P(LatencyProxy, ARoundTripTakesAtLeastTheDelayEachWay) {
    EchoServer echo;
    ASSERT_NE(echo.port(), 0);
    const double delayMs = GetParam();
    Proxy proxy(echo.port(), std::to_string(delayMs));
    ASSERT_NE(proxy.port, 0) << proxy.child.err();
    const int s = connectTo(proxy.port);
    ASSERT_GE(s, 0);
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        ASSERT_TRUE(sendAll(s, "ping"));
        ASSERT_EQ(receive(s, 4, 10s), "ping");
        const double tookMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        EXPECT_GE(tookMs, 2 * delayMs);
    }
    ::close(s);
}

// A fraction of a millisecond and a delay well above the loopback's own time.
INSTANTIATE_TEST_SUITE_P(Delays, LatencyProxy, ::testing::Values(12.5, 40.0), [](const auto& info) {
    return "Ms" + std::to_string(static_cast<int>(info.param * 10)) + "Tenths";
});

TEST(LatencyProxyLinks, ManyConnectionsCarryTheirBytesWholeAndInOrderToTheEnd) {
    EchoServer echo;
    Proxy proxy(echo.port(), "1");
    ASSERT_NE(proxy.port, 0) << proxy.child.err();
    // More than the proxy holds in flight, so that a sender waits for room.
    constexpr std::size_t kBytes = std::size_t{6} << 20;
    constexpr int kLinks = 8;
    std::vector<std::string> got(kLinks);
    std::vector<std::thread> links;
    for (int i = 0; i < kLinks; ++i) {
        links.emplace_back([&, i] {
            const int s = connectTo(proxy.port);
            if (s < 0) return;
            const std::string sent = pattern(kBytes, static_cast<std::uint32_t>(i));
            std::thread writer([&] {
                // Uneven pieces, so that chunks are split and joined on the way.
                for (std::size_t at = 0, piece = 1; at < sent.size(); at += piece, piece = piece * 3 % 100003 + 1)
                    if (!sendAll(s, sent.substr(at, piece))) break;
                // The end of the stream must come after the last byte, not instead of it.
                ::shutdown(s, SHUT_WR);
            });
            got[static_cast<std::size_t>(i)] = receive(s, kBytes + 1, 60s);
            writer.join();
            ::close(s);
        });
    }
    for (auto& t : links) t.join();
    for (int i = 0; i < kLinks; ++i) {
        const std::string& g = got[static_cast<std::size_t>(i)];
        ASSERT_EQ(g.size(), kBytes) << "link " << i;
        EXPECT_TRUE(g == pattern(kBytes, static_cast<std::uint32_t>(i))) << "link " << i << " came back altered";
    }
}

TEST(LatencyProxyLinks, AStallHoldsTheBytesUntilResumed) {
    EchoServer echo;
    Proxy proxy(echo.port(), "1");
    ASSERT_NE(proxy.port, 0) << proxy.child.err();
    const int s = connectTo(proxy.port);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(sendAll(s, "before"));
    ASSERT_EQ(receive(s, 6, 10s), "before");
    proxy.child.signal(SIGUSR1);
    std::this_thread::sleep_for(100ms);  // the signal is taken in by the time the bytes come
    ASSERT_TRUE(sendAll(s, "held"));
    EXPECT_EQ(receive(s, 4, 500ms), "") << "a stalled link let bytes through";
    proxy.child.signal(SIGUSR2);
    EXPECT_EQ(receive(s, 4, 10s), "held");
    ::close(s);
}

TEST(LatencyProxyLinks, SigtermEndsItWithStatusZeroAndDropsItsConnections) {
    EchoServer echo;
    Proxy proxy(echo.port(), "1");
    ASSERT_NE(proxy.port, 0) << proxy.child.err();
    const int s = connectTo(proxy.port);
    ASSERT_GE(s, 0);
    ASSERT_TRUE(sendAll(s, "x"));
    ASSERT_EQ(receive(s, 1, 10s), "x");
    proxy.child.signal(SIGTERM);
    const ChildOutcome r = proxy.child.finish(10s);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The connection ends with the proxy: an end of stream or a reset.
    char c;
    pollfd p{s, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_LE(::recv(s, &c, 1, 0), 0);
    ::close(s);
}

TEST(LatencyProxyLinks, ATargetThatRefusesIsNamedAndTheClientDropped) {
    // A port that nothing listens on: a listener bound and closed.
    int dead = 0;
    {
        EchoServer gone;
        dead = gone.port();
    }
    Proxy proxy(dead, "1");
    ASSERT_NE(proxy.port, 0) << proxy.child.err();
    const int s = connectTo(proxy.port);
    ASSERT_GE(s, 0);
    EXPECT_EQ(receive(s, 1, 10s), "");
    EXPECT_TRUE(proxy.child.waitForErr("cannot connect to 127.0.0.1:" + std::to_string(dead), 10s))
        << proxy.child.err();
    ::close(s);
}

struct BadArguments {
    const char* name;
    std::vector<std::string> args;
    const char* says;
};

TEST(LatencyProxyArguments, UsageErrorsExitTwoAndSayWhy) {
    const BadArguments cases[] = {
        {"no target", {"--delay-ms", "1"}, "--target is required"},
        {"target zero", {"--target", "0"}, "--target: a port from 1 to 65535"},
        {"listen too high", {"--target", "22", "--listen", "70000"}, "--listen: a port from 0 to 65535"},
        {"negative delay", {"--target", "22", "--delay-ms", "-1"}, "--delay-ms: milliseconds"},
        {"delay not a number", {"--target", "22", "--delay-ms", "1ms"}, "--delay-ms: milliseconds"},
        {"value missing", {"--target"}, "missing value after --target"},
        {"unknown option", {"--target", "22", "--jitter", "3"}, "unknown option --jitter"},
    };
    for (const BadArguments& c : cases) {
        std::vector<std::string> argv{MORVICK_LATENCY_PROXY_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ChildOutcome r = runChild(argv, 10s);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST(LatencyProxyArguments, APortInUseIsRefusedWithTheCause) {
    EchoServer taken;
    const ChildOutcome r =
        runChild({MORVICK_LATENCY_PROXY_PATH, "--target", "22", "--listen", std::to_string(taken.port())}, 10s);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot listen on 127.0.0.1:" + std::to_string(taken.port()) + ": Address already in use"),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace morvick::test
