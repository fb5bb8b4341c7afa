// A cold run right after its tree was written: the new files' pages are not
// yet on the disk, the eviction cannot drop them, and the run would time
// memory. They are written back here, outside the timing, and evicted again,
// which only brings forward a write that the system makes within seconds.

#include "platform/cache_look.h"
#include "platform/file_access.h"
#include "worker/work_core.h"

namespace morvick {

bool TWorkThread::Core::writeBackWhatStayed(platform::FileHandle file, std::int64_t size, int* error) {
    *error = 0;
    if (size <= 0) return true;
    const auto stayed = [&](std::int64_t* bytes) {
        platform::CacheLook how = platform::CacheLook::Unavailable;
        int e = 0;
        return platform::cachedBytes(file, 0, size, bytes, &how, &e);
    };
    std::int64_t before = 0;
    // Where nothing can be seen, nothing is written: a flush costs the
    // device's write cache even for a clean file.
    if (!stayed(&before) || before == 0) return true;
    if (!platform::writeBackPages(file, error)) {
        // No way to write back (*error 0) is no failure.
        return *error == 0;
    }
    if (!platform::dropCachedPages(file, error)) return false;
    std::int64_t after = 0;
    if (stayed(&after) && after < before) add(findings.coldWrittenBackFiles, 1);
    return true;
}

}  // namespace morvick
