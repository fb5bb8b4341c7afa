#pragma once
// Shares over loopback that the tests start themselves, each serving a
// directory of the test's own and mounted read-only:
// - SshShare: an sshd on a private port of 127.0.0.1 (its own host key and
//   configuration, key-based login), mounted with sshfs, optionally through
//   morvick-latency-proxy (see latency_proxy.cpp) for a link with latency;
// - SmbShare: an smbd bound to lo on a private port, mounted with smbnetfs;
// - FaultFs: morvick-fault-fs, which fails or stalls the calls its rules
//   name and can answer every call late (see fault_fs.cpp).
// Each says why it cannot run (no /dev/fuse, a program missing, not root)
// through unavailable(); the tests then skip with that text. Every mount is
// taken down when its object goes, a test's failure included, lazily
// (fusermount3 -uz), so a server that no longer answers cannot hang it.

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/child_process.h"

namespace morvick::test {

// Why FUSE mounts cannot be made here, or empty when they can.
std::string fuseUnavailable();

// A mount point: an empty directory, unmounted (lazily) on destruction.
class MountPoint {
public:
    explicit MountPoint(std::string path);
    ~MountPoint();
    MountPoint(const MountPoint&) = delete;
    MountPoint& operator=(const MountPoint&) = delete;
    const std::string& path() const { return path_; }
    // Waits until the kernel lists a mount at the path; false on time-out.
    bool waitMounted(int timeoutMs) const;
    bool mounted() const;

private:
    std::string path_;
};

// What every share gives the tests.
class Share {
public:
    virtual ~Share() = default;
    // Empty when the share is up; else why not (the test skips, or fails
    // when the reason is a fault of the set-up rather than of the machine).
    const std::string& unavailable() const { return unavailable_; }
    // Where the served tree appears.
    virtual std::string root() const = 0;
    // The process that answers the kernel's FUSE calls (for SIGSTOP).
    virtual pid_t fuseDaemon() const = 0;

protected:
    std::string unavailable_;
};

class SshShare : public Share {
public:
    // Serves `source` (an absolute directory). scratch is a directory for
    // keys, configuration, logs and the mount point. delayMs > 0 puts the
    // proxy between sshfs and sshd, holding every chunk that long each way.
    SshShare(const std::string& source, const std::string& scratch, double delayMs = 0);
    ~SshShare() override;
    std::string root() const override;
    pid_t fuseDaemon() const override;
    // Kills the server (the listener and every session), as a crash does.
    // The proxy, when there is one, stays and passes the close on.
    void killServer();
    // The proxy's process, or -1 without a delay. SIGUSR1 to it stalls the
    // link (the share's calls hang, the connection stays), SIGUSR2 resumes.
    pid_t proxy() const;

private:
    std::string source_, scratch_;
    std::unique_ptr<ChildProcess> sshd_, proxy_, sshfs_;
    std::unique_ptr<MountPoint> mount_;
};

class SmbShare : public Share {
public:
    SmbShare(const std::string& source, const std::string& scratch);
    ~SmbShare() override;
    std::string root() const override;
    pid_t fuseDaemon() const override;
    void killServer();

private:
    std::string source_, scratch_, share_;
    std::unique_ptr<ChildProcess> smbd_, smbnetfs_;
    std::unique_ptr<MountPoint> mount_;
};

class FaultFs : public Share {
public:
    // rules: as morvick-fault-fs takes them ("op=read,path=/f,after=100");
    // options go before its source ({"--delay-us", "1000"}).
    FaultFs(const std::string& source, const std::string& scratch, const std::vector<std::string>& rules = {},
            const std::vector<std::string>& options = {});
    ~FaultFs() override;
    std::string root() const override;
    pid_t fuseDaemon() const override;
    // Waits until the daemon says a call stalled; false on time-out.
    bool waitForStall(int timeoutMs);
    // Waits until the daemon's stderr holds `text` (a note rule's "called
    // statfs /"); false on time-out. said() is all it has said so far.
    bool waitForSaid(const std::string& text, int timeoutMs);
    std::string said() const;

private:
    std::unique_ptr<ChildProcess> daemon_;
    std::unique_ptr<MountPoint> mount_;
};

// Waits until the process has a file or directory open whose path begins
// with `prefix` and ends with `suffix` (its /proc/PID/fd links): how a test
// knows that a walk has got to a given place. False on time-out.
bool waitForOpen(pid_t pid, const std::string& prefix, const std::string& suffix, int timeoutMs);

// Kills a process and all that it started (found through /proc), children
// first being no concern: every one gets SIGKILL.
void killTree(pid_t root);

}  // namespace morvick::test
