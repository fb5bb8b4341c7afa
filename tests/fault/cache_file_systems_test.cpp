// The cache's share on the file systems that users run on: an overlay (every
// container, many CI runners), a tmpfs and an ext4 of the test's own. A file
// read just before the run must show as in memory on each, and a cold run may
// say that its eviction worked only from a look that sees the pages.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "display/run_report.h"
#include "tests/fault/scratch_mount.h"
#include "tests/fault/faulted_run.h"
#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {


// Reads the whole file through the page cache.
void readWhole(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << path;
    std::vector<char> buffer(1 << 20);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

// Large files looked at in ranges and small ones, more than are looked at
// each, written to the disk and read twice.
struct ReadTwiceTree {
    std::unique_ptr<TempTree> t;
    std::vector<std::string> files;
    explicit ReadTwiceTree(const std::string& base) : t(std::make_unique<TempTree>(base)) {
        for (int i = 0; i < 2; ++i) files.push_back(t->fileOfSize("big" + std::to_string(i), 5 << 20));
        for (int i = 0; i < 300; ++i) files.push_back(t->fileOfSize("s/small" + std::to_string(i), 8'000));
        ::sync();
        for (int pass = 0; pass < 2; ++pass)
            for (const std::string& f : files) readWhole(f);
    }
};

// The text report with its wrapped lines joined, so that a phrase is found
// wherever the wrap fell.
std::string joinedTextReport(const RunResult& r) {
    std::string text = textReport(r), out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && text.compare(i + 1, 16, std::string(16, ' ')) == 0) {
            out.push_back(' ');
            i += 16;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

class CacheOnFileSystem : public ::testing::TestWithParam<ScratchKind> {
protected:
    void SetUp() override {
        std::string whyNot;
        mount_ = ScratchMount::make(GetParam(), &whyNot);
        if (!mount_) GTEST_SKIP() << "no " << scratchKindName(GetParam()) << " of the test's own: " << whyNot;
    }
    const std::string& root() const { return mount_->root(); }
    // tmpfs pages are the files themselves: nothing can drop them.
    bool evictable() const { return GetParam() != ScratchKind::Tmpfs; }

    std::unique_ptr<ScratchMount> mount_;
};

TEST_P(CacheOnFileSystem, FilesReadTwiceShowAsInMemoryWithTheWarning) {
    ReadTwiceTree tree(root());
    ScriptedFaults none;
    const RunResult r = runOf(tree.t->root(), none);
    ASSERT_NE(r.cache.method, "unavailable");
    EXPECT_EQ(r.cache.unknownFiles, 0);
    EXPECT_GT(r.cache.share, 0.9) << scratchKindName(GetParam()) << ", looked at by " << r.cache.method;
    const nlohmann::json j = reportObject(r);
    EXPECT_GT(j["cache"]["share"].get<double>(), 0.9);
    EXPECT_TRUE(j.contains("cache_warning"));
    EXPECT_NE(textReport(r).find("Warning:        "), std::string::npos);
}

// The eviction is made to fail: the pages stay, and the report must see them
// there, not take a blind look's zero for an emptied cache.
TEST_P(CacheOnFileSystem, ColdRunWhoseEvictionFailedDoesNotSayItWorked) {
    ReadTwiceTree tree(root());
    ScriptedFaults refuse;
    refuse.onDropCachedPages = [](const std::string&) { return EIO; };
    const RunResult r = runOf(tree.t->root(), refuse, evictingOptions(true));
    ASSERT_NE(r.cache.method, "unavailable");
    EXPECT_GT(r.cache.share, 0.9) << scratchKindName(GetParam()) << ", looked at by " << r.cache.method;
    const std::string text = joinedTextReport(r);
    EXPECT_EQ(text.find("the eviction worked"), std::string::npos) << text;
    EXPECT_NE(text.find("the eviction did not empty the cache"), std::string::npos) << text;
}

TEST_P(CacheOnFileSystem, ColdRunEmptiesWhatCanBeEmptiedAndSaysWhich) {
    ReadTwiceTree tree(root());
    ScriptedFaults none;
    const RunResult r = runOf(tree.t->root(), none, evictingOptions(true));
    ASSERT_EQ(r.failures.total, 0);
    ASSERT_NE(r.cache.method, "unavailable");
    const std::string text = joinedTextReport(r);
    if (evictable()) {
        EXPECT_LT(r.cache.share, 0.05) << scratchKindName(GetParam());
        EXPECT_NE(text.find("the eviction worked"), std::string::npos) << text;
    } else {
        EXPECT_GT(r.cache.share, 0.9) << scratchKindName(GetParam());
        EXPECT_NE(text.find("the eviction did not empty the cache"), std::string::npos) << text;
    }
}

// A cold run straight after its tree was written: the new pages are not yet
// on the disk, which no eviction can drop. They are written back first, and
// the report says how many files needed it.
TEST_P(CacheOnFileSystem, ColdRunRightAfterWritingWritesBackAndSaysSo) {
    if (!evictable()) GTEST_SKIP() << "a tmpfs file's pages are never written to a disk";
    TempTree t(root());
    constexpr int kFiles = 40;
    for (int i = 0; i < kFiles; ++i) t.fileOfSize("new" + std::to_string(i), 200'000);
    ScriptedFaults none;
    const RunResult r = runOf(t.root(), none, evictingOptions(true));
    ASSERT_EQ(r.failures.total, 0);
    ASSERT_NE(r.cache.method, "unavailable");
    EXPECT_LT(r.cache.share, 0.05) << scratchKindName(GetParam()) << ", looked at by " << r.cache.method;
    // The system may have written some or all back on its own meanwhile: the
    // eviction itself starts a write-back, which a fast disk can finish
    // before the pages are dropped. The share above is what must hold.
    EXPECT_LE(r.cache.writtenBackFiles, kFiles);
    EXPECT_EQ(reportObject(r)["cache"]["written_back_files"], r.cache.writtenBackFiles);
    const std::string text = joinedTextReport(r);
    const bool said = text.find("Written back:   " + std::to_string(r.cache.writtenBackFiles) + " file") !=
                          std::string::npos &&
                      text.find("pages not yet written to disk, which cannot be dropped") != std::string::npos;
    EXPECT_EQ(said, r.cache.writtenBackFiles > 0) << text;
    EXPECT_NE(text.find("the eviction worked"), std::string::npos) << text;
}

// The share of the file's pages in memory, by the test's own look (mincore
// over a mapping); -1 when the look failed.
double residentShare(const std::string& path, std::int64_t size) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    void* at = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (at == MAP_FAILED) return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> in(static_cast<std::size_t>((size + page - 1) / page));
    const bool looked = ::mincore(at, static_cast<std::size_t>(size), in.data()) == 0;
    ::munmap(at, static_cast<std::size_t>(size));
    if (!looked) return -1;
    std::size_t resident = 0;
    for (unsigned char c : in) resident += c & 1;
    return static_cast<double>(resident) / static_cast<double>(in.size());
}

// Caches the file's first half only: true when the test's own look sees
// that, so that a system that kept more than it was asked to drop fails
// the set-up, not the run's figure.
bool cacheFirstHalf(const std::string& path, std::int64_t size) {
    const std::int64_t half = size / 2;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = ::fsync(fd) == 0;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<char> buffer(1 << 20);
    for (std::int64_t at = 0; ok && at < half; at += static_cast<std::int64_t>(buffer.size()))
        ok = ::pread(fd, buffer.data(), buffer.size(), at) > 0;
    ::posix_fadvise(fd, half, half, POSIX_FADV_DONTNEED);
    ::close(fd);
    const double share = residentShare(path, size);
    return ok && share > 0.37 && share < 0.63;
}

// A large file cached in its first half only reads as about half cached.
TEST_P(CacheOnFileSystem, LargeFileHalfCachedReadsAsHalf) {
    if (!evictable()) GTEST_SKIP() << "a tmpfs file cannot be half cached";
    TempTree t(root());
    constexpr std::int64_t kSize = 16 << 20;
    const std::string big = t.fileOfSize("big", kSize);
    // The set-up is tried a few times: once, under a sanitizer's load, the
    // whole file stayed in memory after the second half was dropped.
    // The read-ahead of the first half's reads may keep a little more.
    bool halved = false;
    for (int attempt = 0; attempt < 5 && !halved; ++attempt) halved = cacheFirstHalf(big, kSize);
    const double own = residentShare(big, kSize);
    ASSERT_TRUE(halved) << "the system kept other than about the first half in memory: " << own
                        << " of the file by the test's own look";
    ScriptedFaults none;
    const RunResult r = runOf(t.root(), none);
    ASSERT_NE(r.cache.method, "unavailable");
    EXPECT_NEAR(r.cache.share, 0.5, 0.13) << scratchKindName(GetParam()) << ", looked at by " << r.cache.method
                                          << "; the test's own look said " << own;
    EXPECT_TRUE(r.cache.largeSampled);
}

INSTANTIATE_TEST_SUITE_P(Mounts, CacheOnFileSystem,
                         ::testing::Values(ScratchKind::Overlay, ScratchKind::Tmpfs, ScratchKind::Ext4),
                         [](const auto& info) { return std::string(scratchKindName(info.param)); });

}  // namespace
}  // namespace morvick::test
