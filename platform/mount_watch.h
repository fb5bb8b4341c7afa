#pragma once
// Word that the system's list of mounted volumes changed, so that a drive
// list can follow the mounts while it is shown. Watching asks no volume
// anything: a share whose server is gone does not hold a wait.

#include <memory>

namespace morvick::platform {

class MountWatch {
public:
    enum class Wait {
        Changed,   // a volume was mounted or unmounted since the last wait
        TimedOut,  // nothing changed within the time given
        Woken,     // wake() was called
        Failed,    // the watch broke; *error says why, and it stays broken
    };

    // The watch, or nullptr when the system refused it (*error then says why:
    // an errno value on POSIX, a system error code on Windows). Owned by the
    // caller; it holds one descriptor or handle of its own.
    static std::unique_ptr<MountWatch> open(int* error = nullptr);
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    // Blocks until the table changes, wake() is called, or timeoutMs passes
    // (negative: no limit). A change made while nobody waited is reported by
    // the next wait; several changes between two waits are reported once.
    // One thread waits at a time.
    Wait wait(int timeoutMs, int* error = nullptr);

    // From any thread: the wait under way, or else the next one, returns
    // Woken. Safe while another thread waits; not after the watch is gone.
    void wake();

    struct Impl;

private:
    explicit MountWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace morvick::platform
