// The start directory's mount, looked up on the worker's thread: the look
// asks the directory's file system, which the window's thread must never do.
// And the mounts that the walks do not enter, decided by device.

#include <algorithm>

#include "worker/work_core.h"

namespace morvick {

void TWorkThread::Core::lookUpStartMount() {
    StartMount m;
    m.looked = true;
    m.found = platform::mountOfDirectory(StartDir, m.volume, &m.why);
    // A table that cannot be read leaves the list empty: nothing is known to
    // be the kernel's, and the walk enters all.
    platform::systemFileSystemDevices(systemDevices);
    std::lock_guard g(mountMutex);
    mount = std::move(m);
}

bool TWorkThread::Core::skipsMount(const platform::DirectoryReader& reader, const AncestorLink* up) {
    const std::optional<platform::DirIdentity> id = reader.identity();
    if (!id) return false;
    if (!startDeviceKnown) {
        startDevice = id->device;
        startDeviceKnown = true;
    } else if (up && up->id.device == id->device) {
        return false;  // no mount crossed: the common case, and free
    }
    const bool survey = phase == WalkPhase::Survey;
    if (std::find(systemDevices.begin(), systemDevices.end(), id->device) != systemDevices.end()) {
        if (survey) add(findings.skippedSystemDirs, 1);
        return true;
    }
    if (options.oneFileSystem && id->device != startDevice) {
        if (survey) add(findings.skippedOtherDeviceDirs, 1);
        return true;
    }
    return false;
}

}  // namespace morvick
