// A run reads the measured tree and never writes it: contents, sizes and
// modification times are unchanged afterwards, and access times too, since
// files and folders are opened with O_NOATIME where the system allows it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
namespace fs = std::filesystem;

struct Snapshot {
    std::int64_t size = 0;
    timespec mtime{}, atime{};
    std::string content;
    bool isLink = false;
};

// Content is taken with O_NOATIME too, or the snapshot itself would move the
// access times it is meant to compare.
std::string contentOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME);
    if (fd < 0) return "<unreadable>";
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

// Listing a folder may itself move its access time, so the paths are taken
// once, before the times are set, and the snapshots only stat and read.
std::vector<std::string> pathsUnder(const std::string& root) {
    std::vector<std::string> out{root};
    for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::map<std::string, Snapshot> snapshot(const std::vector<std::string>& paths) {
    std::map<std::string, Snapshot> out;
    for (const std::string& p : paths) {
        struct stat st;
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        Snapshot s{st.st_size, st.st_mtim, st.st_atim, {}, S_ISLNK(st.st_mode)};
        if (S_ISREG(st.st_mode)) s.content = contentOf(p);
        out[p] = s;
    }
    return out;
}

// Access and modification times set well into the past, and the access time
// before the modification time: with relatime (the usual mount option) a
// plain read or listing would then move the access time, so an unchanged one
// shows the run did not cause any.
void ageEverything(const std::vector<std::string>& paths) {
    const timespec times[2] = {{1000000000, 0}, {1100000000, 0}};  // atime 2001, mtime 2004
    for (const std::string& p : paths)
        ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

bool plainReadMovesAccessTime(TempTree& scratch) {
    const std::string probe = scratch.fileOfSize("probe", 100);
    const timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
    ::utimensat(AT_FDCWD, probe.c_str(), times, 0);
    (void)contentOf(probe);  // with O_NOATIME: must not count
    std::ifstream(probe).get();
    struct stat st;
    ::stat(probe.c_str(), &st);
    return st.st_atim.tv_sec != 1000000000;
}

void buildTree(TempTree& t) {
    t.fileOfSize("a.bin", 200000);
    t.fileOfSize("b.txt", 10);
    t.file("empty.txt");
    t.fileOfSize("sub/c.bin", 65536);
    t.fileOfSize("sub/deeper/d.bin", 3);
    t.symlink("a.bin", "link.bin");
    t.symlink("sub", "sub-link");
    t.dir("empty-dir");
}

TEST(TreeUntouched, RunLeavesContentSizesAndTimesAlone) {
    TempTree scratch;
    const bool atimeMeaningful = plainReadMovesAccessTime(scratch);
    if (!atimeMeaningful) std::cout << "[ note ] this mount does not update access times; only the rest is checked\n";

    for (bool cold : {false, true}) {
        SCOPED_TRACE(cold ? "cold" : "as found");
        TempTree t;
        buildTree(t);
        const auto paths = pathsUnder(t.root());
        ageEverything(paths);
        const auto before = snapshot(paths);

        RunSession run;
        TWorkThread& w = started(run, t.root(), {"*.*", "*.bin"}, true, evictingOptions(cold));
        ASSERT_TRUE(runSurvey(w));
        ASSERT_TRUE(runTest(run));
        ASSERT_EQ(totalsOf(w).prSize, totalsOf(w).totalSize);

        const auto after = snapshot(paths);
        for (const auto& [path, s] : before) {
            SCOPED_TRACE(path);
            const auto it = after.find(path);
            ASSERT_NE(it, after.end());
            EXPECT_EQ(it->second.size, s.size);
            EXPECT_EQ(it->second.content, s.content);
            EXPECT_EQ(it->second.mtime.tv_sec, s.mtime.tv_sec);
            EXPECT_EQ(it->second.mtime.tv_nsec, s.mtime.tv_nsec);
            // Following a link moves the link's own access time in the kernel,
            // whoever follows it and however the target is opened; the
            // target's stays put.
            if (atimeMeaningful && !s.isLink) {
                EXPECT_EQ(it->second.atime.tv_sec, s.atime.tv_sec) << "the run moved an access time";
                EXPECT_EQ(it->second.atime.tv_nsec, s.atime.tv_nsec);
            }
        }
        EXPECT_EQ(pathsUnder(t.root()), paths) << "the run created or removed something";
    }
}

}  // namespace
}  // namespace morvick::test
