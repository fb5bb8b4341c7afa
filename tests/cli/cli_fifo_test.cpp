// Logs on FIFOs: one that nobody reads is refused at once, by name, and a
// signal that comes while a write waits for a reader that stopped reading
// ends the program with its message and 130, the first signal included.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

TEST(CliFifo, ALogOnAFifoThatNobodyReadsIsRefusedAtOnce) {
    TempTree tree;
    tree.fileOfSize("a.txt", 100);
    TempTree out;
    const std::string fifo = out.path("log.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* option : {"--files", "--timeline"}) {
        SCOPED_TRACE(option);
        const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--quiet", option, fifo, tree.root()}, 10s);
        ASSERT_FALSE(r.timedOut) << "the open waited for a reader";
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(std::string(option) + ": cannot write '" + fifo + "': a FIFO that nothing reads from"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The reader holds the FIFO open and reads nothing, and the pipe is full
// before the program starts: its first write to the log waits for good.
TEST(CliFifo, ASignalDuringAWriteThatWaitsEndsTheProgram) {
    TempTree tree;
    tree.fileOfSize("a.txt", 100);
    TempTree out;
    const std::string fifo = out.path("log.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const Fd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
        ASSERT_GE(reader.get(), 0);
        const Fd filler(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        ASSERT_GE(filler.get(), 0);
        const std::string block(4096, 'x');
        while (::write(filler.get(), block.data(), block.size()) > 0) {
        }
        ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--files", fifo, tree.root()});
        // Long enough for the small survey and the first write to begin,
        // with seconds of margin for a loaded machine; the write then waits
        // for good.
        std::this_thread::sleep_for(3s);
        p.signal(sig);
        const ChildOutcome r = p.finish(10s);
        ASSERT_FALSE(r.timedOut) << "the signal was not answered; stderr: " << r.err;
        EXPECT_EQ(r.exitCode, 130);
        EXPECT_NE(r.err.find("morvick-cli: interrupted while writing '" + fifo + "'"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace morvick::test
