// Windows: a drive letter comes and goes with the volumes and the mapped
// shares, so the watch compares GetLogicalDrives() each second. The
// device-change message would need a window of the watcher's own, and a
// service or a console has none; a second is soon enough for a drive list.

#include <windows.h>

#include <algorithm>

#include "platform/fault_hooks.h"
#include "platform/mount_watch.h"

namespace morvick::platform {

struct MountWatch::Impl {
    HANDLE waker = nullptr;
    DWORD drives = 0;
    ~Impl() {
        if (waker) CloseHandle(waker);
    }
};

MountWatch::MountWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MountWatch::~MountWatch() = default;

std::unique_ptr<MountWatch> MountWatch::open(int* error) {
    if (FaultHooks* hooks = faultHooks()) {
        if (const int refused = hooks->openMountWatch()) {
            if (error) *error = refused;
            return nullptr;
        }
    }
    auto impl = std::make_unique<Impl>();
    impl->waker = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!impl->waker) {
        if (error) *error = static_cast<int>(GetLastError());
        return nullptr;
    }
    impl->drives = GetLogicalDrives();
    return std::unique_ptr<MountWatch>(new MountWatch(std::move(impl)));
}

MountWatch::Wait MountWatch::wait(int timeoutMs, int* error) {
    constexpr DWORD kLookMs = 1000;
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    for (;;) {
        DWORD slice = kLookMs;
        if (timeoutMs >= 0) {
            const ULONGLONG now = GetTickCount64();
            slice = now >= until ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(until - now, kLookMs));
        }
        const DWORD got = WaitForSingleObject(impl_->waker, slice);
        if (got == WAIT_OBJECT_0) return Wait::Woken;
        if (got != WAIT_TIMEOUT) {
            if (error) *error = static_cast<int>(GetLastError());
            return Wait::Failed;
        }
        const DWORD drives = GetLogicalDrives();
        if (drives != impl_->drives) {
            impl_->drives = drives;
            return Wait::Changed;
        }
        if (timeoutMs >= 0 && GetTickCount64() >= until) return Wait::TimedOut;
    }
}

void MountWatch::wake() { SetEvent(impl_->waker); }

}  // namespace morvick::platform
