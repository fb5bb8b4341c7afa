// The walks do not enter the kernel's own file systems (a run over / or
// /proc as root once read /proc/kmsg and so consumed the kernel's log), and
// under oneFileSystem no directory on another device than the start's. Both
// walks decide alike by the directory's device, so the survey's counts and
// the read test's agree, and the report counts what was skipped.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "display/run_method.h"
#include "display/run_report.h"
#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

// A file system mounted on a folder of a tree, unmounted when it goes.
struct MountedHere {
    std::string at;
    std::string error;  // why it could not be mounted
    MountedHere(const std::string& where, const char* type, const char* options = nullptr) : at(where) {
        if (::mount(type, at.c_str(), type, 0, options) != 0) {
            error = std::string("mount -t ") + type + " on " + at + ": " + std::strerror(errno);
            at.clear();
        }
    }
    ~MountedHere() {
        if (!at.empty() && ::umount(at.c_str()) != 0) ::umount2(at.c_str(), MNT_DETACH);
    }
};

bool within(const std::string& path, const std::string& dir) {
    return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

struct Outcome {
    RunResult r;
    Totals totals;
    std::vector<std::string> touched;  // opens tried at or below a fenced folder
};

// A whole run of the tree. Nothing at or below `fenced` is opened, whatever
// the walk asks: a walk that would enter a kernel tree is refused at the
// door (and the test sees it), and no kernel file is ever read.
Outcome runOf(const std::string& root, const std::vector<std::string>& fenced, bool oneFileSystem) {
    Outcome out;
    std::mutex m;
    ScriptedFaults faults;
    const auto fence = [&](const std::string& path) {
        std::string p = path;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        for (const std::string& f : fenced)
            if (within(p, f) && p != f) {
                std::lock_guard g(m);
                out.touched.push_back(path);
                return EACCES;
            }
        return 0;
    };
    faults.onOpenFile = fence;
    faults.onOpenDirectory = fence;
    // The fenced mount point itself opens (its identity decides), but none
    // of its files may be listed.
    faults.onListEntry = [&](const std::string& dir, platform::DirEntry& e) {
        std::string p = dir;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        for (const std::string& f : fenced)
            if (within(p, f) && e.name != "." && e.name != "..") {
                std::lock_guard g(m);
                out.touched.push_back(dir + std::string(e.name));
                return false;
            }
        return true;
    };
    InstalledFaults installed(faults);
    WorkOptions options;
    options.oneFileSystem = oneFileSystem;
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

TEST(MountSkips, KernelTreesBelowTheStartAreNeitherEnteredNorRead) {
    TempTree t;
    t.fileOfSize("data/a.bin", 5000);
    t.fileOfSize("b.bin", 7000);
    MountedHere proc(t.dir("p"), "proc");
    if (!proc.error.empty()) GTEST_SKIP() << proc.error;
    MountedHere sys(t.dir("data/s"), "sysfs");
    if (!sys.error.empty()) GTEST_SKIP() << sys.error;

    const Outcome o = runOf(t.root(), {proc.at, sys.at}, false);
    EXPECT_TRUE(o.touched.empty()) << "opened or listed in a kernel tree: " << o.touched.front();
    EXPECT_EQ(o.r.failures.total, 0);
    EXPECT_EQ(o.totals.totalFiles, 2);
    EXPECT_EQ(o.totals.totalSize, 12000);
    EXPECT_EQ(o.totals.prFiles, o.totals.totalFiles);
    EXPECT_EQ(o.totals.prSize, o.totals.totalSize);
    EXPECT_EQ(o.totals.prDirs, o.totals.totalDirs);
    EXPECT_EQ(o.r.method.skippedSystemDirs, 2);
    const nlohmann::json m = reportObject(o.r)["method"];
    EXPECT_EQ(m["skipped_dirs"]["system"], 2) << m.dump();
    EXPECT_EQ(m["one_file_system"], false);
    EXPECT_NE(textReport(o.r).find("\nSkipped:        2 directories on the kernel's own file systems"),
              std::string::npos)
        << textReport(o.r);
}

TEST(MountSkips, AStartOnAKernelTreeReadsNothing) {
    // /proc as it is: only its door is opened.
    const Outcome o = runOf("/proc", {"/proc"}, false);
    EXPECT_TRUE(o.touched.empty()) << "opened or listed in /proc: " << o.touched.front();
    EXPECT_EQ(o.totals.totalFiles, 0);
    EXPECT_EQ(o.totals.prFiles, 0);
    EXPECT_EQ(o.r.method.skippedSystemDirs, 1);
    EXPECT_EQ(o.r.method.fsType, "proc");
}

TEST(MountSkips, OneFileSystemStaysOnTheStartsDevice) {
    TempTree t;
    t.fileOfSize("a.bin", 1000);
    const std::string other = t.dir("d/other");
    MountedHere tmpfs(other, "tmpfs", "size=16m");
    if (!tmpfs.error.empty()) GTEST_SKIP() << tmpfs.error;
    TempTree inside(other);
    inside.fileOfSize("x.bin", 3000);
    inside.fileOfSize("y/z.bin", 4000);

    struct Case {
        bool oneFileSystem;
        std::int64_t files, bytes, skipped;
    };
    for (const Case& c : {Case{false, 3, 8000, 0}, Case{true, 1, 1000, 1}}) {
        SCOPED_TRACE(c.oneFileSystem ? "one file system" : "every file system");
        const Outcome o = runOf(t.root(), {}, c.oneFileSystem);
        EXPECT_EQ(o.r.failures.total, 0);
        EXPECT_EQ(o.totals.totalFiles, c.files);
        EXPECT_EQ(o.totals.totalSize, c.bytes);
        EXPECT_EQ(o.totals.prFiles, o.totals.totalFiles);
        EXPECT_EQ(o.totals.prSize, o.totals.totalSize);
        EXPECT_EQ(o.totals.prDirs, o.totals.totalDirs);
        EXPECT_EQ(o.r.method.skippedOtherDeviceDirs, c.skipped);
        const nlohmann::json m = reportObject(o.r)["method"];
        EXPECT_EQ(m["one_file_system"], c.oneFileSystem);
        EXPECT_EQ(m["skipped_dirs"]["other_device"], c.skipped);
        if (c.oneFileSystem) {
            EXPECT_NE(textReport(o.r).find(", 1 directory on other devices (one file system), not entered\n"),
                      std::string::npos)
                << textReport(o.r);
        }
    }
}

}  // namespace
}  // namespace morvick::test
