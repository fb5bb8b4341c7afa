/*
 * Creates a throwaway mounted file system for one test in a fresh directory under TMPDIR (or
 * /tmp), and tears it down in the destructor. make() builds the directory layout and mounts an
 * overlay, a tmpfs or a loop-backed ext4 image at <scratch>/mnt. On any failure it returns nullptr
 * with a reason, and the destructor of the partly built object undoes what was done. The
 * destructor unmounts, detaches any loop device and removes the scratch directory, in that order.
 * Shell commands go through a popen helper that keeps only the first line of output, for error
 * messages.
 */
#include "tests/fault/scratch_mount.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace morvick::test {
namespace fs = std::filesystem;

namespace {

// The command's first line of output and its exit status.
int run(const std::string& command, std::string* out) {
    out->clear();
    // Stderr is folded into the pipe, so a failing command's own message becomes the first line
    // that make() quotes in whyNot.
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char line[512];
    // Every line is read to the end of output, and only the first is kept, so the command finishes
    // before pclose collects it; pclose's raw wait status is returned, and callers only compare it
    // with 0.
    while (std::fgets(line, sizeof line, p))
        if (out->empty()) out->assign(line);
    while (!out->empty() && out->back() == '\n') out->pop_back();
    return ::pclose(p);
}

}  // namespace

const char* scratchKindName(ScratchKind kind) {
    switch (kind) {
        case ScratchKind::Overlay: return "overlay";
        case ScratchKind::Tmpfs: return "tmpfs";
        case ScratchKind::Ext4: return "ext4";
    }
    return "?";
}

std::unique_ptr<ScratchMount> ScratchMount::make(ScratchKind kind, std::string* whyNot) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvick-mount-XXXXXX";
    // mkdtemp replaces the six X's in place, so from here on templ names the directory it created.
    if (!::mkdtemp(templ.data())) {
        *whyNot = "mkdtemp " + templ + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<ScratchMount> m(new ScratchMount);
    m->base_ = templ;
    m->root_ = templ + "/mnt";
    fs::create_directories(m->root_);
    int rc = 0;
    std::string what;
    switch (kind) {
        case ScratchKind::Overlay: {
            m->lower_ = templ + "/lower";
            for (const char* d : {"/lower", "/upper", "/work"}) fs::create_directories(templ + d);
            const std::string options =
                "lowerdir=" + m->lower_ + ",upperdir=" + templ + "/upper,workdir=" + templ + "/work";
            rc = ::mount("overlay", m->root_.c_str(), "overlay", 0, options.c_str());
            what = "mount -t overlay";
            break;
        }
        case ScratchKind::Tmpfs:
            rc = ::mount("tmpfs", m->root_.c_str(), "tmpfs", 0, "size=256m");
            what = "mount -t tmpfs";
            break;
        case ScratchKind::Ext4: {
            const std::string image = templ + "/image";
            std::string out;
            // truncate makes a 96 MiB image file, and -F lets mkfs.ext4 format a regular file
            // without asking first.
            if (run("truncate -s 96M " + image + " && mkfs.ext4 -q -F " + image, &out) != 0) {
                *whyNot = "mkfs.ext4 on an image file: " + out;
                return nullptr;
            }
            // --show prints the device it attached; output that does not start with /dev/ counts
            // as a refusal even at status 0, and is quoted in whyNot.
            if (run("losetup --find --show " + image, &m->loop_) != 0 || m->loop_.rfind("/dev/", 0) != 0) {
                *whyNot = "losetup refused: " + m->loop_;
                m->loop_.clear();
                return nullptr;
            }
            rc = ::mount(m->loop_.c_str(), m->root_.c_str(), "ext4", 0, nullptr);
            what = "mount -t ext4 " + m->loop_;
            break;
        }
    }
    if (rc != 0) {
        *whyNot = what + " on " + m->root_ + ": " + std::strerror(errno);
        // With root_ cleared the destructor skips the unmount, but it still detaches any loop
        // device and removes the scratch directory.
        m->root_.clear();  // nothing to unmount
        return nullptr;
    }
    return m;
}

ScratchMount::~ScratchMount() {
    // A mount that the plain umount refuses, for example a busy one, is detached lazily instead.
    if (!root_.empty() && ::umount(root_.c_str()) != 0) ::umount2(root_.c_str(), MNT_DETACH);
    if (!loop_.empty()) {
        std::string out;
        run("losetup -d " + loop_, &out);
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(base_, ec);
}

}  // namespace morvick::test
