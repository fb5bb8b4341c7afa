#pragma once
// Follows the system's mount table for the window: a thread of its own waits
// for the table to change and tells the window's thread, so the drive list
// can be read again without a restart. The window's thread never waits on
// the table nor on the thread.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ReplyGuard;

class TMountFollower : public QObject {
public:
    // Starts watching at once. `changed` runs on this object's thread after
    // the table changed: a burst of changes (a mount with its submounts, an
    // unmount of a tree) gives one call, at most about kSettleMs after the
    // first. `broken(why)` runs there once when the table cannot be watched
    // (the system refused the watch, or it broke), with the cause in words;
    // no `changed` comes after it.
    TMountFollower(QObject* parent, std::function<void()> changed, std::function<void(const QString&)> broken);
    // Tells the thread to stop and goes at once; what the thread would still
    // tell is dropped.
    ~TMountFollower() override;

    static constexpr int kSettleMs = 250;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ReplyGuard> guard_;
};
