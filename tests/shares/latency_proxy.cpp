// morvick-latency-proxy: a TCP relay on 127.0.0.1 that holds every chunk for
// a set time in each direction, so that a server on loopback answers as one
// across a network does.
//
//   morvick-latency-proxy --target PORT [--listen PORT] [--delay-ms MS]
//
//   --target PORT   where each connection is relayed to, on 127.0.0.1 (required)
//   --listen PORT   where to listen, on 127.0.0.1; 0 (the default) picks a free port
//   --delay-ms MS   how long each chunk is held, each way; fractions allowed
//                   (0.25); 1 by default, 0 relays at once
//
// Once it listens it prints "port N" and a newline on stdout, so that a caller
// who asked for port 0 learns the one it got. Each accepted connection gets a
// connection of its own to the target, opened there and then (the target must
// be up: a refused connection is closed and named on stderr). Bytes go through
// unchanged and in order; each chunk leaves MS after it came in, chunks in
// flight overlapping as on a link, so a request and its answer take at least
// 2 x MS. Each way holds at most 4 MiB in flight; a sender beyond that waits
// for room, as TCP's window would make it. An end of stream goes on after the
// delay too (a half close stays a half close).
//
// Signals: SIGTERM or SIGINT end it with status 0, every connection dropped.
// SIGUSR1 stops forwarding (chunks are held and connections stay open, as on a
// link that stalls); SIGUSR2 resumes it, the held chunks whose time has passed
// going out at once.
//
// Status 2 for a bad argument or a port it cannot listen on, with the cause on
// stderr.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kMaxInFlight = std::size_t{4} << 20;
constexpr std::size_t kChunk = 64 * 1024;

std::atomic<bool> g_stalled{false};
Clock::duration g_delay = 1ms;

// A connection's two sockets, closed when the last of its four threads is done
// with them (so that no thread ever uses a number that was reused).
struct Link {
    int client = -1, target = -1;
    ~Link() {
        ::close(client);
        ::close(target);
    }
    // Both ways stopped: what a write that failed leads to.
    void drop() const {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(target, SHUT_RDWR);
    }
};

// One way of a connection: its receiver queues the chunks, stamped with the
// time they may leave; its sender sends them then, in the order they came.
struct Way {
    struct Chunk {
        Clock::time_point due;
        std::vector<char> bytes;  // empty: the end of the stream
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<Chunk> queue;
    std::size_t held = 0;
    bool senderGone = false;
};

// Both threads of a way hold the link, so that its sockets outlive them.
void receive([[maybe_unused]] std::shared_ptr<Link> link, std::shared_ptr<Way> way, int from) {
    std::vector<char> buf(kChunk);
    for (;;) {
        ssize_t n;
        do n = ::recv(from, buf.data(), buf.size(), 0);
        while (n < 0 && errno == EINTR);
        std::unique_lock lock(way->m);
        way->cv.wait(lock, [&] { return way->held < kMaxInFlight || way->senderGone; });
        if (way->senderGone) return;
        // A read error ends the stream as a close would; the other side sees
        // it after the delay.
        Way::Chunk c{Clock::now() + g_delay, {}};
        if (n > 0) c.bytes.assign(buf.data(), buf.data() + n);
        way->held += c.bytes.size();
        way->queue.push_back(std::move(c));
        way->cv.notify_all();
        if (n <= 0) return;
    }
}

bool sendAll(int fd, const std::vector<char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void deliver(std::shared_ptr<Link> link, std::shared_ptr<Way> way, int to) {
    for (;;) {
        Way::Chunk c;
        {
            std::unique_lock lock(way->m);
            way->cv.wait(lock, [&] { return !way->queue.empty(); });
            c = std::move(way->queue.front());
            way->queue.pop_front();
        }
        std::this_thread::sleep_until(c.due);
        while (g_stalled.load(std::memory_order_relaxed)) std::this_thread::sleep_for(2ms);
        const bool end = c.bytes.empty();
        const bool sent = end ? ::shutdown(to, SHUT_WR) == 0 || errno == ENOTCONN : sendAll(to, c.bytes);
        std::lock_guard lock(way->m);
        way->held -= c.bytes.size();
        way->cv.notify_all();
        if (end) return;
        if (!sent) {
            way->senderGone = true;
            link->drop();
            return;
        }
    }
}

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

void noDelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void relay(int client, int targetPort) {
    const int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(targetPort);
    if (target < 0 || ::connect(target, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        std::fprintf(stderr, "morvick-latency-proxy: cannot connect to 127.0.0.1:%d: %s\n", targetPort,
                     std::strerror(errno));
        if (target >= 0) ::close(target);
        ::close(client);
        return;
    }
    // The delay is the proxy's; Nagle's algorithm would add its own.
    noDelay(client);
    noDelay(target);
    auto link = std::make_shared<Link>();
    link->client = client;
    link->target = target;
    auto up = std::make_shared<Way>(), down = std::make_shared<Way>();
    std::thread(receive, link, up, client).detach();
    std::thread(deliver, link, up, target).detach();
    std::thread(receive, link, down, target).detach();
    std::thread(deliver, link, down, client).detach();
}

int portArg(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && v >= 0 && v <= 65535 ? static_cast<int>(v) : -1;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "morvick-latency-proxy: %s\n"
                 "usage: morvick-latency-proxy --target PORT [--listen PORT] [--delay-ms MS]\n",
                 why);
    std::exit(2);
}

void signals(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) != 0) continue;
        if (sig == SIGUSR1) g_stalled = true;
        else if (sig == SIGUSR2) g_stalled = false;
        else {
            std::fflush(stdout);
            // The relay threads may be in any call; the kernel closes their
            // sockets, which is all that an end owes the peers.
            ::_exit(0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int listenPort = 0, targetPort = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) usage(("missing value after " + a).c_str());
        const char* v = argv[++i];
        if (a == "--target") {
            if ((targetPort = portArg(v)) <= 0) usage("--target: a port from 1 to 65535");
        } else if (a == "--listen") {
            if ((listenPort = portArg(v)) < 0) usage("--listen: a port from 0 to 65535");
        } else if (a == "--delay-ms") {
            char* end = nullptr;
            const double ms = std::strtod(v, &end);
            if (end == v || *end != '\0' || !(ms >= 0 && ms <= 60000)) usage("--delay-ms: milliseconds from 0 to 60000");
            g_delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
        } else {
            usage(("unknown option " + a).c_str());
        }
    }
    if (targetPort < 0) usage("--target is required");

    // Every thread started from here on inherits the mask, so the signals
    // reach only the thread that waits for them.
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(signals, set).detach();

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(listenPort);
    socklen_t len = sizeof a;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::fprintf(stderr, "morvick-latency-proxy: cannot listen on 127.0.0.1:%d: %s\n", listenPort,
                     std::strerror(errno));
        return 2;
    }
    std::printf("port %d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::fprintf(stderr, "morvick-latency-proxy: accept: %s\n", std::strerror(errno));
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::this_thread::sleep_for(100ms);
                continue;
            }
            return 1;
        }
        relay(client, targetPort);
    }
}
