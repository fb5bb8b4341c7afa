/*
 * Builds two FUSE test mounts straight on /dev/fuse, without a file-system library. StalledMount
 * mounts and never reads the device, so the kernel's opening request stays unanswered.
 * SilentMount's server thread answers only the FUSE_INIT handshake, then reads, counts and drops
 * every later request, holding each caller. enterPrivateMountNamespace must run first so the
 * mounts stay within this process's namespace. Each destructor closes the connection to release
 * waiting callers and then detaches the mount lazily.
 */
#include "stalled_mount.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace morvick::test {
namespace {

// Reads errno when it is called, so it must come right after the failing call, before anything
// else can change errno.
QString cause(const char* what) { return QString("%1: %2").arg(what, std::strerror(errno)); }

bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as failure, because the /proc map files take their whole content in a
    // single write.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

}  // namespace

bool enterPrivateMountNamespace(QString& why) {
    // The ids are read before unshare, since after CLONE_NEWUSER the caller's ids are unmapped
    // until the map files are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        // Not root: a user namespace in which this process is root.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            why = cause("cannot make a private mount namespace (unshare)");
            return false;
        }
        // Writing "deny" to setgroups must precede gid_map for an unprivileged process. "0 <uid>
        // 1" maps the caller's one id to root inside the namespace.
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n")) {
            why = cause("cannot map the user into the new namespace");
            return false;
        }
    }
    // Marking every mount under "/" private stops the later FUSE mount from propagating into the
    // parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = cause("cannot make the mounts private");
        return false;
    }
    return true;
}

StalledMount::~StalledMount() {
    // Closing the descriptor first aborts the connection, so calls blocked on the mount fail
    // before the lazy detach.
    if (fd_ >= 0) ::close(fd_);
    // dir_ is set only after a successful mount, so a failed mount is never detached.
    if (!dir_.isEmpty()) ::umount2(dir_.constData(), MNT_DETACH);
}

bool StalledMount::mount(const QString& dir, QString& why) {
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        why = cause("cannot open /dev/fuse");
        return false;
    }
    // fd= hands the open device to the kernel, and rootmode=40000 makes the root a directory.
    const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=" +
                                std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
    const QByteArray target = dir.toLocal8Bit();
    if (::mount("stalled@gone:/share", target.constData(), "fuse.stalled", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why = cause("the FUSE mount was refused");
        ::close(fd_);
        // Resetting to -1 keeps the destructor from closing the descriptor a second time.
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

namespace morvick::test {

SilentMount::~SilentMount() {
    if (server_.joinable()) {
        const char stop = 1;
        // The byte wakes the server's poll. If it cannot be written, join would wait forever, so
        // the process aborts instead.
        if (::write(stopPipe_[1], &stop, 1) != 1) std::abort();
        // The thread is joined before the descriptors close, so serve never polls or reads a
        // closed descriptor.
        server_.join();
    }
    for (int fd : {stopPipe_[0], stopPipe_[1], fd_})
        if (fd >= 0) ::close(fd);
    if (!dir_.isEmpty()) ::umount2(dir_.constData(), MNT_DETACH);
}

bool SilentMount::mount(const QString& dir, QString& why) {
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        why = cause("cannot make a pipe");
        return false;
    }
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        why = cause("cannot open /dev/fuse");
        return false;
    }
    const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=" +
                                std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
    const QByteArray target = dir.toLocal8Bit();
    if (::mount("silent@hung:/share", target.constData(), "fuse.silent", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why = cause("the FUSE mount was refused");
        // fd_ and the pipe stay open here, and the destructor closes them.
        return false;
    }
    dir_ = target;
    // Started only after the mount exists. The lambda captures this, so the destructor's join must
    // happen before the members go.
    server_ = std::thread([this] { serve(); });
    return true;
}

void SilentMount::serve() {
    // Sized so that a whole request fits in the single read that delivers it.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop pipe wins even when a request is ready at the same moment.
        if (p[1].revents) return;
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;
            return;  // the connection is gone
        }
        // A read shorter than the header carries no opcode and is skipped.
        if (static_cast<std::size_t>(n) < sizeof(fuse_in_header)) continue;
        fuse_in_header in{};
        std::memcpy(&in, buffer.data(), sizeof in);
        if (in.opcode != FUSE_INIT) {
            // The atomic counter lets requestsTaken be read from the test's thread while serve
            // runs. The caller stays held because no reply is written.
            ++taken_;  // taken, never answered
            continue;
        }
        fuse_init_in init{};
        // Copies only the bytes actually received, so a shorter init body leaves the remaining
        // fields zero.
        std::memcpy(&init, buffer.data() + sizeof in, std::min(sizeof init, static_cast<std::size_t>(n) - sizeof in));
        struct {
            fuse_out_header head;
            fuse_init_out body;
        } reply{};
        reply.head.len = sizeof reply;
        reply.head.unique = in.unique;
        reply.body.major = FUSE_KERNEL_VERSION;
        // Answers with the lower of the kernel's minor version and this header's, which both sides
        // support. The flags stay zero, so no optional feature is enabled.
        reply.body.minor = std::min<std::uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
        reply.body.max_readahead = init.max_readahead;
        reply.body.max_write = 4096;
        // A failed reply ends the server, and later requests are then never read.
        if (::write(fd_, &reply, sizeof reply) != static_cast<ssize_t>(sizeof reply)) return;
    }
}

}  // namespace morvick::test
