#pragma once
// Files that the read test opened and did not read because they lie on the
// kernel's own file systems (proc, sysfs and the like), however the walk came
// to them: a link to /proc/kmsg would consume the kernel's log, a link into
// /sys reads the kernel's state, not a disk. The walks never enter such a
// directory (decided by its device); this is the same rule for a file,
// decided by the open file's own device and file system. The run's readers
// add (several at once when there are several); any thread may read.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_access.h"

namespace morvick {

class KernelFiles {
public:
    static constexpr std::size_t kKept = 100;

    // True when the open file is the kernel's: its device is one of
    // `kernelDevices` (the mount table's kernel mounts, which may be empty
    // when the table could not be read), or its file system says so
    // (platform::onKernelFileSystem). The second look is made once per
    // device met, not per file: devices found ordinary are remembered.
    bool isKernel(platform::FileHandle file, std::uint64_t device, const std::vector<std::uint64_t>& kernelDevices);

    void add(std::string_view path);
    // Every file left unread so, kept or not.
    std::int64_t count() const { return count_.load(std::memory_order_relaxed); }
    // The first kKept, in the order they were met.
    std::vector<std::string> keptCopy() const;

private:
    static constexpr std::size_t kOrdinary = 4;
    // Devices whose file system was asked and is no kernel's; 0 is empty.
    std::atomic<std::uint64_t> ordinary_[kOrdinary] = {};
    std::atomic<std::size_t> nextOrdinary_{0};
    std::atomic<std::int64_t> count_{0};
    mutable std::mutex mutex_;  // held only to copy a path in or out
    std::vector<std::string> kept_;
};

}  // namespace morvick
