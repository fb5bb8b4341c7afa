// A cold run reads every file from the device: at its first read none of the
// file's pages are in the page cache, while a run as found reads them cached.
// An eviction that does nothing leaves the pages resident and fails here.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <iostream>
#include <vector>

#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

constexpr std::int64_t kSize = 1 << 20;

// Pages of the file now in the page cache (mincore over a mapping of it);
// -1 when that cannot be asked.
long residentPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    void* map = ::mmap(nullptr, kSize, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return -1;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> in((kSize + page - 1) / page);
    long n = -1;
    if (::mincore(map, kSize, in.data()) == 0) {
        n = 0;
        for (unsigned char c : in) n += c & 1;
    }
    ::munmap(map, kSize);
    return n;
}

// Written out to the device and read once, so its pages are clean and cached.
void makeCachedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fsync(fd), 0);
    std::vector<char> buf(65536);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
}

TEST(ColdRun, FilesAreReadWithNoPageCached) {
    TempTree t;
    const std::string file = t.fileOfSize("big.bin", kSize);
    makeCachedFile(file);
    if (residentPages(file) <= 0) {
        std::cout << "[ skip ] this file system keeps no pages of the file in the cache to evict\n";
        GTEST_SKIP();
    }
    for (bool cold : {false, true}) {
        SCOPED_TRACE(cold ? "cold" : "as found");
        long atFirstRead = -2;
        ScriptedFaults faults;
        faults.onReadFile = [&](const std::string& p, int readNo, std::uint32_t&) {
            if (p == file && readNo == 1) atFirstRead = residentPages(p);
            return 0;
        };
        InstalledFaults installed(faults);
        RunSession run;
        ASSERT_TRUE(runSurvey(started(run, t.root(), {"*.*"}, false, evictingOptions(cold))));
        ASSERT_TRUE(runTest(run));
        ASSERT_GE(atFirstRead, 0) << "the first read was not seen, or mincore failed";
        if (cold)
            EXPECT_EQ(atFirstRead, 0) << "pages still cached at the timed read: the eviction did nothing";
        else
            EXPECT_GT(atFirstRead, 0) << "a run as found should read the cached pages";
    }
}

}  // namespace
}  // namespace morvick::test
