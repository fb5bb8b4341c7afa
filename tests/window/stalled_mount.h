#pragma once
// A mount that never answers, as a share does whose server has stopped: a
// FUSE mount whose connection is never served. Every call that reaches it
// (stat, statfs, opendir) waits until the connection is closed. Linux only.

#include <QString>
#include <atomic>
#include <thread>

namespace morvick::test {

// Moves the process into a mount namespace of its own (with a user namespace
// when it is not root), so that the stalled mount is seen by this process
// alone and holds no other program on the machine. Must be called before any
// thread is started. False, with the reason, where the system does not allow
// it.
bool enterPrivateMountNamespace(QString& why);

class StalledMount {
public:
    StalledMount() = default;
    // Closes the connection, so that every call still waiting fails, and
    // detaches the mount.
    ~StalledMount();
    StalledMount(const StalledMount&) = delete;
    StalledMount& operator=(const StalledMount&) = delete;

    // Mounts the stalled file system on the directory `dir`. False, with the
    // reason, when /dev/fuse is missing or the mount is refused.
    bool mount(const QString& dir, QString& why);

private:
    int fd_ = -1;
    QByteArray dir_;
};

// A mount whose server starts, then takes every request and never answers
// it, as a share does whose server hangs mid-call. Unlike StalledMount, a
// call that reaches it has been handed to the server, and the kernel then
// holds the caller beyond the reach of any signal, even SIGKILL, until the
// connection closes: a process with such a thread does not end. The server
// is a thread of the test's process; the callers must be other processes.
class SilentMount {
public:
    SilentMount() = default;
    // Stops the server and closes the connection, so that every held caller
    // is let go with an error, and detaches the mount.
    ~SilentMount();
    SilentMount(const SilentMount&) = delete;
    SilentMount& operator=(const SilentMount&) = delete;

    // As StalledMount::mount.
    bool mount(const QString& dir, QString& why);
    // The requests taken and left unanswered since the start.
    int requestsTaken() const { return taken_.load(); }

private:
    void serve();

    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    QByteArray dir_;
    std::thread server_;
    std::atomic<int> taken_{0};
};

}  // namespace morvick::test
