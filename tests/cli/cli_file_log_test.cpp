// The per-file log with a writer that stalls (a FIFO whose reader stopped
// reading): the read test goes on handing files over while the write waits,
// waits only once the queue is full, counts those waits, leaves them out of
// its time, and every file still gets its row once the writer goes on.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/file_log.h"
#include "text/csv.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 20s) {
    const auto deadline = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(FileLogQueue, AStalledWriterHoldsUpTheTestOnlyOnceTheQueueIsFullAndOutsideItsTime) {
    constexpr int kFiles = 40;
    constexpr std::size_t kQueue = 8;
    TempTree tree;
    for (int i = 0; i < kFiles; ++i) tree.fileOfSize("f" + std::to_string(100 + i) + ".bin", 100);
    TempTree out;
    const std::string fifo = out.path("rows.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    auto log = std::make_shared<cli::FileLog>(kQueue);
    ASSERT_EQ(log->open(fifo), "");
    // The pipe full behind the header: the writer's next write waits.
    {
        const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(filler, 0);
        const std::string block(4096, '#');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
    }

    // The CLI's loop, on its own thread, as often as it likes.
    std::atomic<bool> stopWriter{false};
    std::thread writer([&] {
        while (!stopWriter) {
            log->flushIfDue();
            std::this_thread::sleep_for(2ms);
        }
    });
    // The FIFO's reader, once the test lets the writer go on.
    std::string got;
    std::atomic<bool> stopReader{false};
    std::thread drain;
    const auto startDraining = [&] {
        drain = std::thread([&] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(reader, buffer, sizeof buffer);
                if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
                else if (stopReader) break;
                else std::this_thread::sleep_for(1ms);
            }
        });
    };
    // However the test ends: the writer let go and joined, the log closed
    // (which lets a worker waiting for room go), the reader joined.
    const auto finish = [&] {
        if (!drain.joinable()) startDraining();
        stopWriter = true;
        writer.join();
        const std::string e = log->close();
        std::this_thread::sleep_for(20ms);
        stopReader = true;
        drain.join();
        ::close(reader);
        return e;
    };
    struct AtExit {
        std::function<void()> f;
        ~AtExit() {
            if (f) f();
        }
    } atExit{[&] { (void)finish(); }};

    WorkOptions options;
    options.fileObserver = log;
    RunSession run;
    TWorkThread& w = started(run, tree.root(), {"*.bin"}, false, options);
    ASSERT_TRUE(runSurvey(w));
    // The first write of rows is due half a second after the header's.
    std::this_thread::sleep_for(cli::CsvOutput::kFlushEvery + 100ms);
    ASSERT_TRUE(run.startTest());

    // The writer takes the first files and waits in its write; the worker
    // goes on through the queue's room and then waits for more.
    ASSERT_TRUE(eventually([&] { return log->waits() > 0; })) << "files read: " << w.progress().PrFiles.load();
    EXPECT_GE(w.progress().PrFiles.load(), static_cast<std::int64_t>(kQueue));
    EXPECT_NE(w.state(), RunState::Completed);
    const auto stallFrom = Clock::now();
    std::this_thread::sleep_for(500ms);

    startDraining();
    ASSERT_TRUE(waitForState(w, RunState::Completed));
    const auto stall = Clock::now() - stallFrom;
    EXPECT_FALSE(w.progress().failed()) << w.progress().error();
    EXPECT_GE(log->waits(), 1);
    // The waits are no test time: forty small files read in a few
    // milliseconds, the stall lasted half a second or more.
    EXPECT_LT(std::chrono::nanoseconds(w.testNs()), stall - 200ms);

    atExit.f = nullptr;
    EXPECT_EQ(finish(), "");
    EXPECT_EQ(got.rfind("path,size,bytes_read,ns,bytes_per_second,error,reader\r\n", 0), 0u) << got.substr(0, 100);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "/f" + std::to_string(100 + i) + ".bin,";
        EXPECT_EQ(occurrences(got, name), 1u) << name;
    }
}

// Readers that hand files over at once, into a queue small enough to be full
// most of the time: no row is lost or doubled, and each names its reader.
TEST(FileLogQueue, ReadersHandingOverAtOnceLoseNoRow) {
    constexpr int kReaders = 8;
    constexpr int kEach = 2000;
    TempTree out;
    const std::string path = out.path("rows.csv");
    auto log = std::make_shared<cli::FileLog>(16);
    ASSERT_EQ(log->open(path), "");
    // The writer goes on until every reader is done, or gives up: a queue
    // that lost track of its rows would keep a reader waiting for room for
    // good, and the close lets it go.
    std::atomic<int> done{0};
    std::thread writer([&] {
        const auto deadline = Clock::now() + 30s;
        while (done < kReaders && Clock::now() < deadline) log->flushIfDue();
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&log, &done, r] {
            for (int i = 0; i < kEach; ++i) {
                const std::string name = "/r" + std::to_string(r) + "/f" + std::to_string(i);
                FileOutcome f;
                f.path = name;
                f.size = f.bytes = i;
                f.ns = 1000;
                f.reader = r;
                log->fileDone(f);
            }
            ++done;
        });
    writer.join();
    EXPECT_EQ(done, kReaders) << "readers still waiting for room";
    const std::string closed = log->close();
    for (std::thread& t : readers) t.join();
    ASSERT_EQ(closed, "");

    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto rows = parseCsv(text.str());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), std::size_t{kReaders * kEach + 1});
    std::set<std::string> seen;
    for (std::size_t i = 1; i < rows->size(); ++i) {
        const std::vector<std::string>& row = (*rows)[i];
        ASSERT_EQ(row.size(), 7u);
        EXPECT_TRUE(seen.insert(row[0]).second) << "twice: " << row[0];
        // "/r3/f17" was read by reader 3.
        EXPECT_EQ(row[6], row[0].substr(2, row[0].find('/', 1) - 2)) << row[0];
    }
    EXPECT_EQ(seen.size(), std::size_t{kReaders * kEach});
}

}  // namespace
}  // namespace morvick::test
