// morvick-fault-fs answering late, as a share across a network does: every
// kind of call waits the delay, and the calls of several readers are served
// at the same time rather than one after another.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "tests/shares/share_tests_common.h"

namespace morvick::test {
namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One call, timed alone: what it needs open is opened before the clock
// starts, and closed after it stops. run gives the call's time in ms, or a
// negative number when the call failed.
struct CallCase {
    const char* name;
    int delays;  // the calls the daemon answers at the least
    std::function<double(const std::string& root)> run;
};

double onOpenFile(const std::string& root, const std::function<bool(int)>& call) {
    const int fd = ::open((root + "/f.bin").c_str(), O_RDONLY);
    if (fd < 0) return -1;
    const auto start = Clock::now();
    const bool ok = call(fd);
    const double ms = msSince(start);
    ::close(fd);
    return ok ? ms : -1;
}

TEST(FaultFsDelay, EveryKindOfCallAnswersLate) {
    TempTree source, scratch;
    source.fileOfSize("f.bin", 100000);
    source.fileOfSize("d/g", 1);
    constexpr int kDelayUs = 60000;
    FaultFs fs(source.root(), scratch.root(), {}, {"--delay-us", std::to_string(kDelayUs)});
    if (!fs.unavailable().empty()) GTEST_SKIP() << fs.unavailable();

    const CallCase cases[] = {
        {"stat (a lookup)", 1,
         [](const std::string& root) {
             struct stat st;
             const auto start = Clock::now();
             return ::stat((root + "/f.bin").c_str(), &st) == 0 ? msSince(start) : -1;
         }},
        // The lookup, then the open itself.
        {"open", 2,
         [](const std::string& root) {
             const auto start = Clock::now();
             const int fd = ::open((root + "/f.bin").c_str(), O_RDONLY);
             const double ms = msSince(start);
             if (fd < 0) return -1.0;
             ::close(fd);
             return ms;
         }},
        {"read", 1,
         [](const std::string& root) {
             return onOpenFile(root, [](int fd) {
                 char buf[4096];
                 return ::pread(fd, buf, sizeof buf, 0) == static_cast<ssize_t>(sizeof buf);
             });
         }},
        {"fstat of an open file", 1,
         [](const std::string& root) {
             return onOpenFile(root, [](int fd) {
                 struct stat st;
                 return ::fstat(fd, &st) == 0 && st.st_size == 100000;
             });
         }},
        {"statfs", 1,
         [](const std::string& root) {
             return onOpenFile(root, [](int fd) {
                 struct statvfs st;
                 return ::fstatvfs(fd, &st) == 0;
             });
         }},
        {"close (its flush)", 1,
         [](const std::string& root) {
             const int fd = ::open((root + "/f.bin").c_str(), O_RDONLY);
             if (fd < 0) return -1.0;
             const auto start = Clock::now();
             return ::close(fd) == 0 ? msSince(start) : -1;
         }},
        {"listing of an open directory", 1,
         [](const std::string& root) {
             DIR* d = ::opendir((root + "/d").c_str());
             if (!d) return -1.0;
             const auto start = Clock::now();
             int names = 0;
             while (::readdir(d)) ++names;
             const double ms = msSince(start);
             ::closedir(d);
             return names == 3 ? ms : -1;
         }},
    };
    for (const CallCase& c : cases) {
        const double ms = c.run(fs.root());
        EXPECT_GE(ms, 0) << c.name << " failed: " << std::strerror(errno);
        EXPECT_GE(ms, c.delays * kDelayUs / 1000.0) << c.name;
    }
}

// Reads every file whole, 65,535 bytes at a time as the program does;
// false when a read fails or a file comes up short.
bool readWhole(const std::string& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    std::vector<char> buf(65535);
    std::int64_t got = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) got += n;
    ::close(fd);
    return n == 0 && got == size;
}

struct ThreadsCase {
    const char* name;
    const char* threads;  // the daemon's --threads
    bool overlap;         // whether eight readers' calls may be served at once
    friend void PrintTo(const ThreadsCase& c, std::ostream* os) { *os << c.name; }
};

class FaultFsThreads : public ::testing::TestWithParam<ThreadsCase> {};

// Eight readers at once against the same eight files one after another: on
// a daemon that serves calls at once, well under half the time (a loose
// bound: the delays dwarf the work). With one thread the calls queue, and
// the bound does not hold: the test tells the two apart.
TEST_P(FaultFsThreads, CallsOfSeveralReadersOverlap) {
    const ThreadsCase& c = GetParam();
    constexpr int kFiles = 8;
    constexpr std::int64_t kSize = 200000;  // four reads and the one that finds the end
    TempTree source, scratch;
    for (int i = 0; i < kFiles; ++i) source.fileOfSize("f" + std::to_string(i), kSize);
    FaultFs fs(source.root(), scratch.root(), {}, {"--delay-us", "20000", "--threads", c.threads});
    if (!fs.unavailable().empty()) GTEST_SKIP() << fs.unavailable();
    const auto path = [&](int i) { return fs.root() + "/f" + std::to_string(i); };

    const auto serialStart = Clock::now();
    for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(readWhole(path(i), kSize)) << path(i);
    const double serialMs = msSince(serialStart);

    bool ok[kFiles] = {};
    const auto parallelStart = Clock::now();
    std::vector<std::thread> readers;
    for (int i = 0; i < kFiles; ++i) readers.emplace_back([&, i] { ok[i] = readWhole(path(i), kSize); });
    for (auto& t : readers) t.join();
    const double parallelMs = msSince(parallelStart);
    for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(ok[i]) << path(i);
    std::printf("[ info ] %s: %d files one after another %.0f ms, all at once %.0f ms\n", c.name, kFiles, serialMs,
                parallelMs);

    if (c.overlap) {
        EXPECT_LT(parallelMs, serialMs / 2) << "one after another: " << serialMs << " ms";
    } else {
        EXPECT_GT(parallelMs, serialMs / 2) << "one after another: " << serialMs << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(FaultFs, FaultFsThreads,
                         ::testing::Values(ThreadsCase{"ManyThreads", "64", true},
                                           ThreadsCase{"OneThread", "1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bad option is refused before anything is mounted, with the cause.
TEST(FaultFsOptions, BadOptionsExitTwoAndSayWhy) {
    TempTree source, scratch;
    const std::string mount = scratch.dir("m");
    const struct {
        std::vector<std::string> options;
        const char* says;
    } cases[] = {
        {{"--delay-us", "-5"}, "microseconds from 0 to 60000000"},
        {{"--delay-us", "1ms"}, "microseconds from 0 to 60000000"},
        {{"--threads", "0"}, "from 1 to 1024 threads"},
        {{"--jitter", "3"}, "unknown option"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{MORVICK_FAULT_FS_PATH};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.insert(argv.end(), {source.root(), mount});
        const ChildOutcome r = runChild(argv, std::chrono::seconds(10));
        EXPECT_EQ(r.exitCode, 2) << c.options[0] << " " << c.options[1];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace morvick::test
