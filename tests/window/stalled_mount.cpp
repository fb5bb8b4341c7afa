#include "stalled_mount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace morvick::test {
namespace {

QString cause(const char* what) { return QString("%1: %2").arg(what, std::strerror(errno)); }

bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

}  // namespace

bool enterPrivateMountNamespace(QString& why) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        // Not root: a user namespace in which this process is root.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = cause("cannot make a private mount namespace (unshare)");
            return false;
        }
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
            why = cause("cannot map the user into the new namespace");
            return false;
        }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = cause("cannot make the mounts private");
        return false;
    }
    return true;
}

StalledMount::~StalledMount() {
    if (fd_ >= 0) ::close(fd_);
    if (!dir_.isEmpty()) ::umount2(dir_.constData(), MNT_DETACH);
}

bool StalledMount::mount(const QString& dir, QString& why) {
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        why = cause("cannot open /dev/fuse");
        return false;
    }
    const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=" +
                                std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
    const QByteArray target = dir.toLocal8Bit();
    if (::mount("stalled@gone:/share", target.constData(), "fuse.stalled", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why = cause("the FUSE mount was refused");
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Named like a share (host:path), as a network mount is listed. The
    // connection's first request is never read: the mount never
    // finishes starting, and every call on it waits.
    dir_ = target;
    return true;
}

}  // namespace morvick::test
