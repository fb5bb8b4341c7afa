// The method block's file system is the start directory's own mount, found by
// its device: a tmpfs under /dev, the kernel's trees, a bind mount, a folder
// reached through a link. Each is run through a worker, which looks the mount
// up as its run begins.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "display/run_method.h"
#include "display/run_report.h"
#include "tests/fault/scratch_mount.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

// The method of a survey of `dir` that matches no file.
RunMethod methodOf(const std::string& dir) {
    RunSession run;
    TWorkThread& w = started(run, dir, {"no-such-name"}, false);
    // A start directory that cannot be listed fails the survey; the mount
    // was looked up before.
    runSurvey(w);
    RunResult r;
    r.startDir = dir;
    describeMethod(r);
    collectFinal(w, r);
    return r.method;
}

struct Case {
    std::string dir;
    std::string type;
    std::string point;  // "" where any will do
};

void expectMounts(const Case& c) {
    const RunMethod m = methodOf(c.dir);
    EXPECT_EQ(m.fsType, c.type) << c.dir << " (" << m.mountError << ")";
    if (!c.point.empty()) {
        EXPECT_EQ(m.mountPoint, c.point) << c.dir;
    }
    EXPECT_FALSE(m.remote) << c.dir;
    // The report says it too, in both forms.
    RunResult r;
    r.method = m;
    r.method.readSize = 65535;
    EXPECT_EQ(reportObject(r)["method"]["fs_type"], c.type) << c.dir;
}

TEST(MethodMount, TheKernelsOwnMountsAreNamedForWhatTheyAre) {
    for (const Case& c : {Case{"/proc", "proc", "/proc"}, Case{"/proc/self", "proc", "/proc"},
                          Case{"/sys", "sysfs", "/sys"}, Case{"/dev/pts", "devpts", "/dev/pts"}}) {
        struct stat st;
        if (::stat(c.dir.c_str(), &st) != 0) {
            std::cout << "[ note ] no " << c.dir << " here\n";
            continue;
        }
        expectMounts(c);
    }
}

TEST(MethodMount, ATmpfsBelowDevIsTmpfs) {
    // A chroot or a container may bind /dev without a tmpfs at /dev/shm; the
    // case is about a tmpfs there, so it needs one.
    struct statfs fs;
    if (::statfs("/dev/shm", &fs) != 0) GTEST_SKIP() << "no /dev/shm here";
    if (fs.f_type != TMPFS_MAGIC) GTEST_SKIP() << "/dev/shm here is no tmpfs";
    // Mounts below /dev were once left out, and the folder taken for the
    // root's.
    TempTree underShm("/dev/shm");
    expectMounts({underShm.root(), "tmpfs", ""});
}

TEST(MethodMount, BindMountsAndLinksLeadToTheMountTheyReach) {
    std::string whyNot;
    const auto tmpfs = ScratchMount::make(ScratchKind::Tmpfs, &whyNot);
    if (!tmpfs) GTEST_SKIP() << "no tmpfs of the test's own: " << whyNot;
    const std::string inside = tmpfs->root() + "/a/b";
    std::filesystem::create_directories(inside);

    TempTree here;  // on the system's temporary file system, whatever it is
    const std::string link = here.symlink(inside, "link");
    const std::string bound = here.dir("bound");
    if (::mount(inside.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "mount --bind " << inside << " " << bound << ": " << std::strerror(errno);
    struct Unbind {
        std::string at;
        ~Unbind() { ::umount(at.c_str()); }
    } unbind{bound};

    expectMounts({tmpfs->root(), "tmpfs", tmpfs->root()});
    expectMounts({inside, "tmpfs", tmpfs->root()});
    expectMounts({link, "tmpfs", tmpfs->root()});
    expectMounts({link + "/", "tmpfs", tmpfs->root()});
    expectMounts({bound, "tmpfs", bound});
}

TEST(MethodMount, OverlayAndExt4OfTheirOwn) {
    for (ScratchKind k : {ScratchKind::Overlay, ScratchKind::Ext4}) {
        std::string whyNot;
        const auto m = ScratchMount::make(k, &whyNot);
        if (!m) {
            std::cout << "[ skip ] no " << scratchKindName(k) << " of the test's own: " << whyNot << "\n";
            continue;
        }
        expectMounts({m->root(), scratchKindName(k), m->root()});
    }
}

TEST(MethodMount, AMissingDirectoryIsUnknownWithItsReason) {
    TempTree here;
    const RunMethod m = methodOf(here.path("gone"));
    EXPECT_EQ(m.fsType, "");
    EXPECT_NE(m.mountError.find("No such file or directory"), std::string::npos) << m.mountError;
}

}  // namespace
}  // namespace morvick::test
