#include "worker/kernel_files.h"

#include <algorithm>

#include "platform/kernel_files.h"
#include "worker/work_core.h"

namespace morvick {

bool KernelFiles::isKernel(platform::FileHandle file, std::uint64_t device,
                           const std::vector<std::uint64_t>& kernelDevices) {
    if (std::find(kernelDevices.begin(), kernelDevices.end(), device) != kernelDevices.end()) return true;
    // Device 0 is unknown: the file system is asked each time.
    if (device != 0)
        for (const std::atomic<std::uint64_t>& d : ordinary_)
            if (d.load(std::memory_order_relaxed) == device) return false;
    if (platform::onKernelFileSystem(file)) return true;
    if (device != 0)
        ordinary_[nextOrdinary_.fetch_add(1, std::memory_order_relaxed) % kOrdinary].store(
            device, std::memory_order_relaxed);
    return false;
}

void KernelFiles::add(std::string_view path) {
    count_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard g(mutex_);
    if (kept_.size() < kKept) kept_.emplace_back(path);
}

std::vector<std::string> KernelFiles::keptCopy() const {
    std::lock_guard g(mutex_);
    return kept_;
}

bool TWorkThread::Core::skipsKernelFile(const WalkReader& r, const std::string& path, platform::FileHandle file,
                                        std::uint64_t device) {
    if (!findings.kernelFiles.isKernel(file, device, systemDevices)) return false;
    platform::closeFile(file);
    findings.kernelFiles.add(path);
    // Neither walk counts it, as neither enters a kernel directory: the
    // survey, which does not open files, counted it, and gives it back.
    if (const std::optional<std::int64_t> size = surveyedSize(surveyKey(r, path))) {
        std::lock_guard g(Lock);
        add(record.TotalFiles, -1);
        add(record.TotalSize, -*size);
    }
    return true;
}

}  // namespace morvick
