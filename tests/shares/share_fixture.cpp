/*
 * Brings up real FUSE shares on loopback for the tests: an sshd read through sshfs (optionally
 * through a latency proxy), an smbd read through smbnetfs, and morvick-fault-fs, each run as child
 * processes under a scratch directory. A share constructor stops at the first missing prerequisite
 * or failed step and leaves the reason in unavailable_, which the tests check before skipping.
 * MountPoint makes the mount directory and reads /proc/self/mountinfo to tell whether it is
 * mounted. Each share destructor detaches the mount first and then kills each daemon's process
 * tree with killTree.
 */
#include "tests/shares/share_fixture.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// access with X_OK is false both for a file that is missing and for one that may not be run.
bool executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// Gives "missing " plus the unrunnable paths joined by ", ", for example "missing /usr/sbin/smbd,
// /usr/bin/smbnetfs", or an empty string when all can run, which callers take as "available".
std::string missingPrograms(const std::vector<std::string>& programs) {
    std::string missing;
    for (const std::string& p : programs)
        if (!executable(p)) missing += (missing.empty() ? "" : ", ") + p;
    return missing.empty() ? "" : "missing " + missing;
}

// Replaces any earlier content; a failure to open or write is not reported.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path);
    f << text;
}

// A TCP port of 127.0.0.1 that nothing listens on just now.
int freePort() {
    // Binding to port 0 lets the kernel choose a port, which getsockname reads back; the socket is
    // closed before returning, and 0 comes back if bind or getsockname failed.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Polls by connecting every 20 ms until the limit passes, with a new socket each try that is
// closed whether or not it connected; a limit of zero tries nothing and gives false.
bool waitListening(int port, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (ok) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Scans the numeric entries of /proc; names such as "self" turn into 0 under atoi and are skipped.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> kids;
    DIR* d = ::opendir("/proc");
    if (!d) return kids;
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...; comm may hold spaces, so read after ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        // The state letter is read only to step past it to the fourth field, the parent pid.
        rest >> state >> ppid;
        if (ppid == parent) kids.push_back(pid);
    }
    ::closedir(d);
    return kids;
}

// Errors are ignored, so making a directory that already exists is harmless.
void makeDir(const std::string& path) { ::mkdir(path.c_str(), 0755); }

}  // namespace

// Returns the first reason FUSE cannot be used, or an empty string when it can.
std::string fuseUnavailable() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no usable /dev/fuse";
    if (!executable("/usr/bin/fusermount3")) return "missing /usr/bin/fusermount3 (package fuse3)";
    return "";
}

void killTree(pid_t root) {
    // A pid of 0 or below would make kill signal a whole process group or every process, so it is
    // refused here.
    if (root <= 0) return;
    // Stopped first so that none starts more while the tree is gathered.
    std::vector<pid_t> all{root}, todo{root};
    // Depth first through a stack: each process is stopped before its children are read, so a
    // stopped parent cannot fork new ones unseen; SIGKILL still ends stopped processes.
    while (!todo.empty()) {
        const pid_t p = todo.back();
        todo.pop_back();
        ::kill(p, SIGSTOP);
        for (pid_t k : childrenOf(p)) {
            all.push_back(k);
            todo.push_back(k);
        }
    }
    for (pid_t p : all) ::kill(p, SIGKILL);
}

// Polls /proc/PID/fd every 2 ms until some descriptor's link target starts with prefix and ends
// with suffix; an empty suffix matches any ending, so prefix root+"/f" and suffix ".bin" match
// root+"/f12.bin".
bool waitForOpen(pid_t pid, const std::string& prefix, const std::string& suffix, int timeoutMs) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        // If the process has gone, opendir fails and the loop keeps polling until the timeout
        // gives false.
        if (DIR* d = ::opendir(fds.c_str())) {
            bool found = false;
            while (const dirent* e = ::readdir(d)) {
                char target[4096];
                const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target);
                // "." and ".." are not links, so readlink fails on them and they are skipped.
                if (n <= 0) continue;
                const std::string t(target, static_cast<std::size_t>(n));
                if (t.rfind(prefix, 0) == 0 && t.size() >= suffix.size() &&
                    t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0)
                    found = true;
            }
            ::closedir(d);
            if (found) return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// ---- MountPoint

MountPoint::MountPoint(std::string path) : path_(std::move(path)) { makeDir(path_); }

MountPoint::~MountPoint() {
    // MNT_DETACH takes the mount away at once even while it is busy; if umount2 is refused,
    // fusermount3 -uz does the same lazy unmount, waited on for up to 10 s.
    if (!mounted()) return;
    // Lazily: a daemon that is stopped or gone cannot hold the test up.
    if (::umount2(path_.c_str(), MNT_DETACH) != 0) runChild({"/usr/bin/fusermount3", "-uz", path_}, 10s);
}

bool MountPoint::mounted() const {
    std::ifstream info("/proc/self/mountinfo");
    std::string line;
    while (std::getline(info, line)) {
        std::istringstream f(line);
        std::string id, parent, devices, root, point;
        // The fifth field of a mountinfo line is the mount point, so path_ must match it byte for
        // byte as the kernel writes it.
        f >> id >> parent >> devices >> root >> point;
        if (point == path_) return true;
    }
    return false;
}

bool MountPoint::waitMounted(int timeoutMs) const {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        if (mounted()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One more look after the deadline, so a timeout of zero still checks once.
    return mounted();
}

// ---- SshShare

SshShare::SshShare(const std::string& source, const std::string& scratch, double delayMs)
    : source_(source), scratch_(scratch) {
    // Each check below sets unavailable_ and returns, leaving later members null; root() then
    // gives an empty string.
    if (!(unavailable_ = fuseUnavailable()).empty()) return;
    unavailable_ = missingPrograms({"/usr/sbin/sshd", "/usr/bin/sshfs", "/usr/bin/ssh", "/usr/bin/ssh-keygen"});
    if (!unavailable_.empty()) {
        unavailable_ += " (packages openssh-server, sshfs)";
        return;
    }
    if (::geteuid() != 0) {
        unavailable_ = "the sshd share logs in as root, so the tests must run as root";
        return;
    }
    // sshd insists on its privilege separation directory, which only a
    // booted system's service start makes.
    makeDir("/run/sshd");
    const std::string d = scratch_ + "/ssh";
    makeDir(d);
    for (const char* key : {"host_key", "client_key"}) {
        // ssh-keygen -f writes the private key and a ".pub" beside it; the client's public key
        // becomes the only authorized key.
        const ChildOutcome k = runChild({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", d + "/" + key});
        if (k.exitCode != 0) {
            unavailable_ = "ssh-keygen failed: " + k.err;
            return;
        }
    }
    std::ifstream pub(d + "/client_key.pub");
    std::stringstream key;
    key << pub.rdbuf();
    writeFile(d + "/authorized_keys", key.str());
    const int port = freePort();
    writeFile(d + "/sshd_config", "Port " + std::to_string(port) +
                                      "\nListenAddress 127.0.0.1\nHostKey " + d + "/host_key\nPidFile " + d +
                                      "/sshd.pid\nAuthorizedKeysFile " + d +
                                      "/authorized_keys\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                      "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\nUsePAM no\n"
                                      "StrictModes no\nSubsystem sftp internal-sftp\nLogLevel ERROR\n");
    // -D keeps sshd in the foreground so the child's pid is sshd itself, and -e sends its log to
    // stderr, which the failure message quotes.
    sshd_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", d + "/sshd_config"}, "/dev/null");
    if (!waitListening(port, 10s)) {
        // finish is called so that err() holds what sshd wrote before the message is built.
        sshd_->finish(1s);
        unavailable_ = "sshd did not start: " + sshd_->err();
        return;
    }
    // sshfs goes straight to sshd unless a delay is asked for, when it goes to the proxy's port
    // instead; a proxy that prints "port 40123\n" makes sshfsPort 40123.
    int sshfsPort = port;
    if (delayMs > 0) {
        proxy_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            MORVICK_LATENCY_PROXY_PATH, "--target", std::to_string(port), "--delay-ms", std::to_string(delayMs)});
        // It prints "port N" once it listens.
        if (!proxy_->waitForOut("\n", 10s) || std::sscanf(proxy_->out().c_str(), "port %d", &sshfsPort) != 1) {
            unavailable_ = "morvick-latency-proxy did not start: " + proxy_->out() + proxy_->err();
            return;
        }
    }
    mount_ = std::make_unique<MountPoint>(scratch_ + "/ssh-mount");
    // No reconnection, and a server that stops answering is given up after
    // two missed keep-alives of a second: errors, not a hang.
    sshfs_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/sshfs", "-f", "-o",
                                 "ro,port=" + std::to_string(sshfsPort) + ",IdentityFile=" + d +
                                     "/client_key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,"
                                     "ServerAliveInterval=1,ServerAliveCountMax=2,LogLevel=ERROR,dir_cache=no",
                                 "root@127.0.0.1:" + source_, mount_->path()},
        "/dev/null");
    // A failed mount only records the reason; the destructor still stops whatever was started.
    if (!mount_->waitMounted(10000)) unavailable_ = "sshfs did not mount: " + sshfs_->err();
}

SshShare::~SshShare() {
    // The mount is detached before any process is killed, then the client side (sshfs, proxy)
    // before sshd.
    mount_.reset();
    if (sshfs_) killTree(sshfs_->pid());
    if (proxy_) killTree(proxy_->pid());
    if (sshd_) killTree(sshd_->pid());
}

std::string SshShare::root() const { return mount_ ? mount_->path() : ""; }
pid_t SshShare::proxy() const { return proxy_ ? proxy_->pid() : -1; }
pid_t SshShare::fuseDaemon() const { return sshfs_ ? sshfs_->pid() : -1; }
void SshShare::killServer() {
    // Only sshd's tree is killed: sshfs stays mounted and has to find the server gone through its
    // keep-alives.
    if (sshd_) killTree(sshd_->pid());
}

// ---- SmbShare

SmbShare::SmbShare(const std::string& source, const std::string& scratch) : source_(source), scratch_(scratch) {
    if (!(unavailable_ = fuseUnavailable()).empty()) return;
    if (!(unavailable_ = missingPrograms({"/usr/sbin/smbd", "/usr/bin/smbnetfs"})).empty()) {
        unavailable_ += " (packages samba, smbnetfs)";
        return;
    }
    if (::geteuid() != 0) {
        unavailable_ = "smbd serves the share as root, so the tests must run as root";
        return;
    }
    const std::string d = scratch_ + "/smb";
    makeDir(d);
    // State, lock, cache and pid directories for smbd, and a home whose .smb holds smbnetfs's
    // settings.
    for (const char* sub : {"private", "lock", "state", "cache", "run", "ncalrpc", "home", "home/.smb"})
        makeDir(d + "/" + sub);
    const int port = freePort();
    // The share is read-only and guest-only with the guest forced to root, smbd is bound to lo
    // alone at the chosen port, and printing and NetBIOS are off.
    writeFile(d + "/smb.conf",
              "[global]\n  smb ports = " + std::to_string(port) +
                  "\n  interfaces = lo\n  bind interfaces only = yes\n  private dir = " + d + "/private\n" +
                  "  lock directory = " + d + "/lock\n  state directory = " + d + "/state\n  cache directory = " + d +
                  "/cache\n  pid directory = " + d + "/run\n  ncalrpc dir = " + d + "/ncalrpc\n  log file = " + d +
                  "/log.smbd\n  log level = 0\n  load printers = no\n  printing = bsd\n  printcap name = /dev/null\n"
                  "  disable spoolss = yes\n  disable netbios = yes\n  server role = standalone server\n"
                  "  map to guest = Bad User\n  server min protocol = SMB2\n"
                  "[share]\n  path = " + source_ + "\n  read only = yes\n  guest ok = yes\n  guest only = yes\n"
                  "  force user = root\n");
    smbd_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/smbd", "--foreground", "--no-process-group", "-s", d + "/smb.conf"},
        "/dev/null");
    if (!waitListening(port, 15s)) {
        smbd_->finish(1s);
        unavailable_ = "smbd did not start: " + smbd_->err();
        return;
    }
    // smbnetfs reads its settings and libsmbclient's from $HOME/.smb; the
    // port goes in the path ("host:port"), which libsmbclient takes as is.
    writeFile(d + "/home/.smb/smb.conf", "[global]\n  client min protocol = SMB2\n");
    writeFile(d + "/home/.smb/smbnetfs.conf", "smb_query_browsers false\nshow_hidden_hosts true\n");
    mount_ = std::make_unique<MountPoint>(scratch_ + "/smb-mount");
    smbnetfs_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/smbnetfs", mount_->path(), "-f"},
                                               "/dev/null", std::map<std::string, std::string>{{"HOME", d + "/home"}});
    if (!mount_->waitMounted(10000)) {
        unavailable_ = "smbnetfs did not mount: " + smbnetfs_->err();
        return;
    }
    share_ = mount_->path() + "/127.0.0.1:" + std::to_string(port) + "/share";
    // The first look at the share logs in; give it time once, here.
    struct stat st;
    const auto until = Clock::now() + 15s;
    while (::stat((share_ + "/.").c_str(), &st) != 0 && Clock::now() < until) std::this_thread::sleep_for(100ms);
    if (::stat((share_ + "/.").c_str(), &st) != 0) unavailable_ = "smbnetfs cannot reach the share " + share_;
}

SmbShare::~SmbShare() {
    mount_.reset();
    if (smbnetfs_) killTree(smbnetfs_->pid());
    if (smbd_) killTree(smbd_->pid());
}

// Empty when the constructor returned before the share's path was set.
std::string SmbShare::root() const { return share_; }
pid_t SmbShare::fuseDaemon() const { return smbnetfs_ ? smbnetfs_->pid() : -1; }
void SmbShare::killServer() {
    if (smbd_) killTree(smbd_->pid());
}

// ---- FaultFs

FaultFs::FaultFs(const std::string& source, const std::string& scratch, const std::vector<std::string>& rules,
                 const std::vector<std::string>& options) {
    if (!(unavailable_ = fuseUnavailable()).empty()) return;
    mount_ = std::make_unique<MountPoint>(scratch + "/fault-mount");
    // The daemon's arguments go in the order program, options, source, mount point, then each
    // rule, such as "op=statfs,note".
    std::vector<std::string> argv{MORVICK_FAULT_FS_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {source, mount_->path()});
    argv.insert(argv.end(), rules.begin(), rules.end());
    daemon_ = std::make_unique<ChildProcess>(argv, "/dev/null");
    if (!mount_->waitMounted(10000)) unavailable_ = "morvick-fault-fs did not mount: " + daemon_->err();
}

FaultFs::~FaultFs() {
    mount_.reset();
    if (daemon_) killTree(daemon_->pid());
}

std::string FaultFs::root() const { return mount_ ? mount_->path() : ""; }
pid_t FaultFs::fuseDaemon() const { return daemon_ ? daemon_->pid() : -1; }
bool FaultFs::waitForStall(int timeoutMs) {
    // Both waits look in the daemon's stderr and give false at once when no daemon was started.
    return daemon_ && daemon_->waitForErr("stalled", std::chrono::milliseconds(timeoutMs));
}
bool FaultFs::waitForSaid(const std::string& text, int timeoutMs) {
    return daemon_ && daemon_->waitForErr(text, std::chrono::milliseconds(timeoutMs));
}
// All the daemon has written to stderr so far, or an empty string without a daemon.
std::string FaultFs::said() const { return daemon_ ? daemon_->err() : std::string(); }

}  // namespace morvick::test
