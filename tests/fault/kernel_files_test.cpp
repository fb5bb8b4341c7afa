// No file on a kernel file system is read, whatever path led to it: a link
// in the tree to /proc or /sys, or a kernel file bind-mounted over a file of
// the tree, is opened, seen to be the kernel's by the open file's own device
// and file system, and closed unread. Both walks then leave it out of their
// counts, and the report names it as a skip.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "display/run_method.h"
#include "display/run_report.h"
#include "platform/kernel_files.h"
#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

bool exists(const char* path) { return ::access(path, R_OK) == 0; }

struct Outcome {
    Totals totals;
    RunResult r;
    std::vector<std::string> read;  // paths of which a read was made
};

Outcome runOf(const std::string& root, int readers) {
    Outcome out;
    ScriptedFaults faults;
    std::mutex m;
    faults.onReadFile = [&](const std::string& p, int, std::uint32_t&) {
        std::lock_guard g(m);
        if (out.read.empty() || out.read.back() != p) out.read.push_back(p);
        return 0;
    };
    InstalledFaults installed(faults);
    WorkOptions options;
    options.readers = readers;
    RunSession run;
    TWorkThread& w = started(run, root, {"*.*"}, true, options);
    EXPECT_TRUE(runSurvey(w));
    EXPECT_TRUE(runTest(run));
    out.totals = totalsOf(w);
    out.r.startDir = root;
    out.r.testStarted = true;
    describeMethod(out.r);
    collectFinal(w, out.r);
    faults.quiesce();
    return out;
}

TEST(KernelFiles, TheOpenFilesOwnFileSystemTells) {
    ASSERT_TRUE(exists("/proc/version"));
    const int proc = ::open("/proc/version", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(proc, 0);
    EXPECT_TRUE(platform::onKernelFileSystem(proc));
    ::close(proc);
    TempTree t;
    const int plain = ::open(t.fileOfSize("a.bin", 10).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    EXPECT_FALSE(platform::onKernelFileSystem(plain));
    ::close(plain);
    if (exists("/sys/kernel/mm/transparent_hugepage/enabled")) {
        const int sys = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(sys, 0);
        EXPECT_TRUE(platform::onKernelFileSystem(sys));
        ::close(sys);
    }
}

// Links to kernel files in the tree: one reader and several decide alike.
TEST(KernelFiles, LinksToProcAndSysAreNotReadAndAreNamed) {
    TempTree t;
    t.fileOfSize("data/a.bin", 5000);
    std::vector<std::string> links{t.symlink("/proc/version", "data/version.txt"),
                                   t.symlink("/proc/self/status", "status")};
    for (const char* sys : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/devices/system/cpu/online"})
        if (exists(sys)) {
            links.push_back(t.symlink(sys, "sys.txt"));
            break;
        }
    for (int readers : {1, 4}) {
        SCOPED_TRACE(std::to_string(readers) + " readers");
        const Outcome o = runOf(t.root(), readers);
        for (const std::string& p : o.read) EXPECT_EQ(p.find(".bin"), p.size() - 4) << "read: " << p;
        EXPECT_EQ(o.r.failures.total, 0);
        EXPECT_EQ(o.totals.totalFiles, 1);
        EXPECT_EQ(o.totals.totalSize, 5000);
        EXPECT_EQ(o.totals.prFiles, 1);
        EXPECT_EQ(o.totals.prSize, 5000);
        EXPECT_EQ(o.r.method.skippedSystemFiles, static_cast<std::int64_t>(links.size()));
        const nlohmann::json m = reportObject(o.r)["method"];
        EXPECT_EQ(m["skipped_files"]["system"], links.size()) << m.dump();
        std::vector<std::string> named = m["skipped_files"]["paths"].get<std::vector<std::string>>();
        std::sort(named.begin(), named.end());
        std::vector<std::string> want = links;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(named, want);
        EXPECT_NE(textReport(o.r).find("\nSkipped:        " + std::to_string(links.size()) +
                                       " files on the kernel's own file systems (a link to /proc or /sys), not read"),
                  std::string::npos)
            << textReport(o.r);
    }
}

// A kernel file bind-mounted over a file of the tree: the listing calls it a
// regular file of the tree's own directory, and only the open file's device
// tells.
TEST(KernelFiles, AKernelFileMountedOverAFileOfTheTreeIsNotRead) {
    TempTree t;
    t.fileOfSize("a.bin", 3000);
    const std::string over = t.fileOfSize("sub/over.bin", 100);
    if (::mount("/proc/version", over.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mount --bind /proc/version " << over << ": " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{over};
    const Outcome o = runOf(t.root(), 1);
    for (const std::string& p : o.read) EXPECT_NE(p, over) << "read the kernel's file";
    EXPECT_EQ(o.totals.prFiles, 1);
    EXPECT_EQ(o.totals.prSize, 3000);
    EXPECT_EQ(o.totals.totalFiles, 1);
    EXPECT_EQ(o.totals.totalSize, 3000);
    EXPECT_EQ(o.r.method.skippedSystemFiles, 1);
    ASSERT_EQ(o.r.method.skippedSystemFilePaths.size(), 1u);
    EXPECT_EQ(o.r.method.skippedSystemFilePaths[0], over);
}

}  // namespace
}  // namespace morvick::test
