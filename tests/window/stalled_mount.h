#pragma once
// A mount that never answers, as a share does whose server has stopped: a
// FUSE mount whose connection is never served. Every call that reaches it
// (stat, statfs, opendir) waits until the connection is closed. Linux only.

#include <QString>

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

}  // namespace morvick::test
