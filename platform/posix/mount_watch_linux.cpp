// Linux: /proc/self/mounts wakes poll() with POLLPRI when this namespace's
// table changes, and the poll that reports it also resets it. An eventfd in
// the same poll set lets another thread end a wait without a signal.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/fault_hooks.h"
#include "platform/mount_watch.h"

namespace morvick::platform {

struct MountWatch::Impl {
    int table = -1;
    int waker = -1;
    ~Impl() {
        if (table >= 0) ::close(table);
        if (waker >= 0) ::close(waker);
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
    impl->table = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (impl->table >= 0) impl->waker = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->table < 0 || impl->waker < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    return std::unique_ptr<MountWatch>(new MountWatch(std::move(impl)));
}

MountWatch::Wait MountWatch::wait(int timeoutMs, int* error) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int left = -1;
        if (timeoutMs >= 0) {
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            left = rest > 0 ? static_cast<int>(rest) : 0;
        }
        pollfd fds[2] = {{impl_->table, POLLPRI, 0}, {impl_->waker, POLLIN, 0}};
        const int n = ::poll(fds, 2, left);
        if (n < 0) {
            if (errno == EINTR) continue;  // a signal for someone else: wait on
            if (error) *error = errno;
            return Wait::Failed;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            // Drained so that the next wait blocks again; EAGAIN means another
            // reader of the counter was first, which is just as good.
            (void)!::read(impl_->waker, &count, sizeof count);
            return Wait::Woken;
        }
        if (fds[0].revents & (POLLPRI | POLLERR)) return Wait::Changed;
        if (fds[0].revents & POLLNVAL || fds[1].revents & (POLLNVAL | POLLERR)) {
            if (error) *error = EBADF;
            return Wait::Failed;
        }
        if (n == 0) return Wait::TimedOut;
    }
}

void MountWatch::wake() {
    const std::uint64_t one = 1;
    // Can only fail when the counter is full, and then a wake is pending anyway.
    (void)!::write(impl_->waker, &one, sizeof one);
}

}  // namespace morvick::platform
