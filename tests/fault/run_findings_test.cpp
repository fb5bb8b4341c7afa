// What a run finds beside its read times, on trees with one odd file: a slow
// open, a slow read, a sparse file, data already cached or evicted. The odd
// file must show where the report says it does, and nowhere else.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "display/run_report.h"
#include "tests/fault/faulted_run.h"
#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t kDelayNs = 60'000'000;

// Every file's outcome, kept by path.
class Outcomes : public FileObserver {
public:
    void fileDone(const FileOutcome& f) noexcept override {
        std::lock_guard g(mutex);
        FileOutcome copy = f;
        copy.path = {};
        copy.error = {};
        byPath[std::string(f.path)] = copy;
    }
    std::mutex mutex;
    std::map<std::string, FileOutcome> byPath;
};

// A whole run of the tree with the faults installed; its final report.

struct Tree {
    TempTree t;
    std::vector<std::string> large, small;
    Tree() {
        for (int i = 0; i < 14; ++i) large.push_back(t.fileOfSize("l/large" + std::to_string(i), 100'000 + i));
        for (int i = 0; i < 6; ++i) small.push_back(t.fileOfSize("small" + std::to_string(i), 1000));
    }
};

TEST(RunFindings, SlowOpenIsTimedApartFromTheFile) {
    Tree tree;
    const std::string slow = tree.small[2];
    ScriptedFaults faults;
    faults.onOpenFile = [&](const std::string& p) {
        if (p == slow) std::this_thread::sleep_for(std::chrono::nanoseconds(kDelayNs));
        return 0;
    };
    auto seen = std::make_shared<Outcomes>();
    WorkOptions o;
    o.fileObserver = seen;
    const RunResult r = runOf(tree.t.root(), faults, o);
    EXPECT_EQ(r.openTimes.count, 20u);
    EXPECT_EQ(r.closeTimes.count, 20u);
    EXPECT_GE(r.openTimes.maxNs, kDelayNs);
    const FileOutcome& f = seen->byPath.at(slow);
    EXPECT_GE(f.openNs, kDelayNs);
    EXPECT_LT(f.ns, kDelayNs) << "the open's time leaked into the file's own";
    EXPECT_GT(f.closeNs, 0u);
    EXPECT_LT(r.fileTimes.maxNs, kDelayNs);
    // Nor does it make the file the slowest by time: the list holds the
    // files' own times, none near the open's. (Which small file tops it is
    // noise of microseconds, the slow one's included.)
    ASSERT_FALSE(r.slowestByTime.empty());
    EXPECT_LT(r.slowestByTime[0].ns, kDelayNs) << r.slowestByTime[0].path;
}

TEST(RunFindings, SlowReadTopsBothSlowestLists) {
    Tree tree;
    const std::string slow = tree.large[5];
    ScriptedFaults faults;
    faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
        if (p == slow && readNo == 1) std::this_thread::sleep_for(std::chrono::nanoseconds(kDelayNs));
        return 0;
    };
    const RunResult r = runOf(tree.t.root(), faults);
    ASSERT_EQ(r.slowestByTime.size(), 10u);
    ASSERT_EQ(r.slowestBySpeed.size(), 10u);
    EXPECT_EQ(r.slowestByTime[0].path, slow);
    EXPECT_EQ(r.slowestBySpeed[0].path, slow);
    EXPECT_EQ(r.slowestBySpeed[0].size, 100'005);
    EXPECT_GE(r.slowestByTime[0].ns, kDelayNs);
    for (std::size_t i = 1; i < 10; ++i) {
        EXPECT_GE(r.slowestByTime[i - 1].ns, r.slowestByTime[i].ns);
        EXPECT_LE(r.slowestBySpeed[i - 1].bytesPerSecond, r.slowestBySpeed[i].bytesPerSecond);
        EXPECT_GE(r.slowestBySpeed[i].size, 64 * 1024) << r.slowestBySpeed[i].path;
    }
    const nlohmann::json j = reportObject(r);
    EXPECT_EQ(j["slowest"]["by_time"][0]["path"], slow);
    EXPECT_EQ(j["slowest"]["by_speed"].size(), 10u);
    EXPECT_NE(textReport(r).find("Slowest files by time:"), std::string::npos);
}

TEST(RunFindings, FailedFileIsNotAmongTheSlowest) {
    Tree tree;
    const std::string broken = tree.large[3];
    ScriptedFaults faults;
    faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
        if (p != broken || readNo != 2) return 0;
        std::this_thread::sleep_for(std::chrono::nanoseconds(kDelayNs));
        return EIO;
    };
    const RunResult r = runOf(tree.t.root(), faults);
    for (const auto* list : {&r.slowestByTime, &r.slowestBySpeed})
        for (const SlowFile& f : *list) EXPECT_NE(f.path, broken);
}

TEST(RunFindings, SparseFileIsCountedAndWholeFilesAreNot) {
    TempTree t;
    const std::int64_t kSparse = 8 << 20;
    const std::string sparse = t.sparseFile("holes.bin", kSparse);
    t.fileOfSize("whole.bin", 1 << 20);
    t.fileOfSize("tiny.bin", 10);
    // A file just under the shortfall: short of blocks, but not by enough.
    t.sparseFile("near.bin", 60 * 1024);
    struct stat st;
    ASSERT_EQ(::stat(sparse.c_str(), &st), 0);
    if (static_cast<std::int64_t>(st.st_blocks) * 512 >= kSparse / 2) {
        std::cout << "[ skip ] this file system gives a file made by ftruncate all its blocks\n";
        GTEST_SKIP();
    }
    ScriptedFaults none;
    const RunResult r = runOf(t.root(), none);
    EXPECT_EQ(r.sparseFiles, 1);
    EXPECT_EQ(r.sparseBytes, kSparse);
    EXPECT_EQ(reportObject(r)["sparse"], (nlohmann::json{{"files", 1}, {"bytes", kSparse}}));
    EXPECT_NE(textReport(r).find("Sparse:         1 file ("), std::string::npos);
}

// Large files (always looked at) and small ones (sampled), written out to
// the device so that their pages are clean and can be evicted.
struct CacheTree {
    TempTree t;
    std::vector<std::string> files;
    std::int64_t bytes = 0;
    CacheTree() {
        for (int i = 0; i < 3; ++i) files.push_back(t.fileOfSize("big" + std::to_string(i), 5 << 20));
        // More small files than are looked at each, so some are sampled.
        for (int i = 0; i < 400; ++i) files.push_back(t.fileOfSize("s/small" + std::to_string(i), 8'000));
        const int root = ::open(t.root().c_str(), O_RDONLY | O_DIRECTORY);
        EXPECT_GE(root, 0);
        EXPECT_EQ(::syncfs(root), 0);
        ::close(root);
        for (const std::string& f : files) {
            struct stat st;
            EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
            bytes += st.st_size;
        }
    }
};

TEST(RunFindings, HotRunAfterAWarmUpIsMostlyCacheAndSaysSo) {
    CacheTree tree;
    ScriptedFaults none;
    runOf(tree.t.root(), none);  // the warm-up
    const RunResult r = runOf(tree.t.root(), none);
    ASSERT_NE(r.cache.method, "unavailable");
    EXPECT_GT(r.cache.share, 0.9);
    EXPECT_TRUE(r.cache.sampled) << "400 small files are more than are looked at each";
    EXPECT_EQ(r.cache.unknownFiles, 0);
    const nlohmann::json j = reportObject(r);
    EXPECT_GT(j["cache"]["share"].get<double>(), 0.9);
    EXPECT_EQ(j["cache"]["sampled"], true);
    ASSERT_TRUE(j.contains("cache_warning"));
    const std::string w = j["cache_warning"];
    EXPECT_NE(w.find(" % of the data was already in memory: these figures are this machine's cache, not the disk's "
                     "or the share's"),
              std::string::npos)
        << w;
    EXPECT_NE(textReport(r).find("Warning:        "), std::string::npos);
}

TEST(RunFindings, ColdRunFindsTheCacheEmptied) {
    CacheTree tree;
    ScriptedFaults none;
    runOf(tree.t.root(), none);  // everything cached first
    const RunResult r = runOf(tree.t.root(), none, evictingOptions(true));
    if (r.failures.total > 0) {
        std::cout << "[ skip ] this file system refuses to drop a file's cached pages\n";
        GTEST_SKIP();
    }
    ASSERT_NE(r.cache.method, "unavailable");
    EXPECT_LT(r.cache.share, 0.05);
    EXPECT_FALSE(reportObject(r).contains("cache_warning"));
    EXPECT_NE(textReport(r).find("the eviction worked"), std::string::npos);
}

// Cached pages of the file's [from, from + length), by mincore.
std::int64_t cachedPagesOf(const std::string& path, std::int64_t from, std::int64_t length) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    void* map = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd, from);
    ::close(fd);
    if (map == MAP_FAILED) return -1;
    std::vector<unsigned char> in(static_cast<std::size_t>(length / 4096));
    const int rc = ::mincore(map, static_cast<std::size_t>(length), in.data());
    ::munmap(map, static_cast<std::size_t>(length));
    if (rc != 0) return -1;
    std::int64_t pages = 0;
    for (unsigned char c : in) pages += c & 1;
    return pages;
}

// A large file is looked at in ranges spread over it: one cached in its
// first half only reads as about half cached, and the report says that the
// share comes from samples.
TEST(RunFindings, LargeFileHalfCachedReadsAsHalfFromItsSamples) {
    TempTree t;
    constexpr std::int64_t kSize = 16 << 20, kHalf = kSize / 2;
    const std::string big = t.fileOfSize("big", kSize);
    {
        const int fd = ::open(big.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fsync(fd), 0);
        std::vector<char> buffer(1 << 20);
        for (std::int64_t at = 0; at < kHalf; at += static_cast<std::int64_t>(buffer.size()))
            ASSERT_GT(::pread(fd, buffer.data(), buffer.size(), at), 0);
        ::posix_fadvise(fd, kHalf, kHalf, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    const std::int64_t pagesFirst = cachedPagesOf(big, 0, kHalf), pagesSecond = cachedPagesOf(big, kHalf, kHalf);
    if (pagesFirst < kHalf / 4096 || pagesSecond != 0) {
        std::cout << "[ skip ] this file system keeps other pages of the file cached (" << pagesFirst << ", "
                  << pagesSecond << " of " << kHalf / 4096 << ")\n";
        GTEST_SKIP();
    }
    ScriptedFaults none;
    const RunResult r = runOf(t.root(), none);
    ASSERT_NE(r.cache.method, "unavailable");
    EXPECT_NEAR(r.cache.share, 0.5, 0.13);
    EXPECT_TRUE(r.cache.largeSampled);
    EXPECT_FALSE(r.cache.sampled) << "no small file here";
    EXPECT_EQ(reportObject(r)["cache"]["sampled"], true);
    // The line is wrapped at 79 columns, so the words are looked for apart.
    const std::string text = textReport(r);
    EXPECT_NE(text.find("from samples of"), std::string::npos) << text;
    EXPECT_NE(text.find("each large file"), std::string::npos) << text;
}

TEST(RunFindings, FailedLookIsCountedAndSaidButNoFailedRead) {
    CacheTree tree;
    ScriptedFaults faults;
    faults.onLookAtCache = [&](const std::string& p) { return p == tree.files[1] ? EIO : 0; };
    const RunResult r = runOf(tree.t.root(), faults);
    EXPECT_EQ(r.cache.unknownFiles, 1);
    EXPECT_EQ(r.failures.total, 0u);
    EXPECT_EQ(reportObject(r)["cache"]["unknown_files"], 1);
    EXPECT_NE(textReport(r).find("Cache share unknown for 1 file (the look failed)"), std::string::npos);
}

TEST(RunFindings, CacheWarningOnlyWhenWarmAndHigh) {
    struct Case {
        bool cold, remote;
        double share;
        const char* want;  // a piece of the warning; nullptr: none
    };
    for (const Case& c : {Case{false, false, 0.25, nullptr}, Case{false, false, 0.26, "26 % of the data"},
                          Case{true, false, 0.99, nullptr},
                          Case{false, true, 0.95, "the server's own cache cannot be seen from here"}}) {
        RunResult r;
        r.cold = c.cold;
        r.method.remote = c.remote;
        r.cache.method = "cachestat";
        r.cache.lookedFiles = 10;
        r.cache.share = c.share;
        const std::string w = cacheWarning(r);
        if (!c.want) EXPECT_EQ(w, "") << c.share;
        else EXPECT_NE(w.find(c.want), std::string::npos) << w;
    }
}

}  // namespace
}  // namespace morvick::test

namespace morvick::test {
namespace {

// Matching ignores case, so "*.jpg *.JPG" matches each picture twice: it is
// counted and read twice, as before, and the report says so.
TEST(RunFindings, FilesMatchedByMoreThanOneMaskAreSaidToRepeat) {
    TempTree t;
    t.fileOfSize("a.jpg", 1000);
    t.fileOfSize("B.JPG", 70'000);
    t.fileOfSize("sub/c.Jpg", 10);
    t.fileOfSize("d.txt", 5);
    struct Case {
        std::vector<std::string> masks;
        std::int64_t files, bytes;
    };
    for (const Case& c : {Case{{"*.jpg", "*.JPG"}, 3, 71'010}, Case{{"*.jpg"}, 0, 0}, Case{{"*.jpg", "*.txt"}, 0, 0},
                          Case{{"*.jpg", "*.*", "a.*"}, 3, 72'010}}) {
        SCOPED_TRACE(c.masks.size());
        RunSession run;
        TWorkThread& w = started(run, t.root(), c.masks, true);
        ASSERT_TRUE(runSurvey(w));
        ASSERT_TRUE(runTest(run));
        RunResult r;
        r.testStarted = true;
        static_cast<RunCounts&>(r) = countsOf(w);
        collectFinal(w, r);
        // Counted and read once for each mask, as ever.
        EXPECT_EQ(r.processedFiles, r.totalFiles);
        EXPECT_EQ(r.processedBytes, r.totalSize);
        EXPECT_EQ(r.repeatedFiles, c.files);
        EXPECT_EQ(r.repeatedBytes, c.bytes);
        const nlohmann::json j = reportObject(r);
        EXPECT_EQ(j["repeated"]["files"], c.files);
        EXPECT_EQ(j["repeated"]["bytes"], c.bytes);
        const std::string text = textReport(r);
        if (c.files == 0) {
            EXPECT_EQ(text.find("Repeated:"), std::string::npos) << text;
        } else {
            EXPECT_NE(text.find("Repeated:       " + std::to_string(c.files) +
                                " files matched more than one mask and were read again"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("the repeats came from memory"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace morvick::test
