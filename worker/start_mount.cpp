// The start directory's mount, looked up on the worker's thread: the look
// asks the directory's file system, which the window's thread must never do.

#include "worker/work_core.h"

namespace morvick {

void TWorkThread::Core::lookUpStartMount() {
    StartMount m;
    m.looked = true;
    m.found = platform::mountOfDirectory(StartDir, m.volume, &m.why);
    std::lock_guard g(mountMutex);
    mount = std::move(m);
}

}  // namespace morvick
