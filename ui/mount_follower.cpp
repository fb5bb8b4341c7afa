#include "ui/mount_follower.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/file_access.h"
#include "platform/mount_watch.h"
#include "ui/engine_text.h"
#include "ui/off_thread.h"

using morvick::platform::MountWatch;

// Held by the thread and the follower alike, so the watch outlives the one
// that goes first.
struct TMountFollower::Shared {
    std::mutex m;
    std::unique_ptr<MountWatch> watch;  // set by the thread once open
    bool stopped = false;
};

namespace {

QString brokenText(int error) {
    return QString("The drive list does not follow the mounts: %1.")
        .arg(fromEngineText(morvick::platform::errorText(error)));
}

}  // namespace

TMountFollower::TMountFollower(QObject* parent, std::function<void()> changed,
                               std::function<void(const QString&)> broken)
    : QObject(parent), shared_(std::make_shared<Shared>()), guard_(std::make_shared<ReplyGuard>(this)) {
    std::thread([shared = shared_, guard = guard_, changed = std::move(changed), broken = std::move(broken)] {
        // Opened here, not by the caller: the table is a file, and the
        // window's thread opens none.
        int error = 0;
        std::unique_ptr<MountWatch> opened = MountWatch::open(&error);
        MountWatch* watch = opened.get();
        {
            std::lock_guard g(shared->m);
            if (shared->stopped) return;
            shared->watch = std::move(opened);
        }
        if (!watch) {
            guard->post([broken, error] { broken(brokenText(error)); });
            return;
        }
        using Clock = std::chrono::steady_clock;
        for (;;) {
            MountWatch::Wait got = watch->wait(-1, &error);
            if (got == MountWatch::Wait::Changed) {
                // Let a burst settle, but not for ever: a table that keeps
                // changing is still shown now and then.
                const auto until = Clock::now() + std::chrono::milliseconds(4 * kSettleMs);
                while (got == MountWatch::Wait::Changed && Clock::now() < until)
                    got = watch->wait(kSettleMs, &error);
                if (got == MountWatch::Wait::Changed || got == MountWatch::Wait::TimedOut) guard->post(changed);
            }
            if (got == MountWatch::Wait::Woken) {
                std::lock_guard g(shared->m);
                if (shared->stopped) return;
            }
            if (got == MountWatch::Wait::Failed) {
                guard->post([broken, error] { broken(brokenText(error)); });
                return;
            }
        }
    }).detach();
}

TMountFollower::~TMountFollower() {
    guard_->close();
    std::lock_guard g(shared_->m);
    shared_->stopped = true;
    if (shared_->watch) shared_->watch->wake();
}
