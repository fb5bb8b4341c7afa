// Windows gives no count of one file's pages in its cache.

#include "platform/cache_look.h"

namespace morvick::platform {

bool cachedBytes(FileHandle, std::int64_t, std::int64_t, std::int64_t* cached, CacheLook* how, int* error) {
    *cached = 0;
    *how = CacheLook::Unavailable;
    if (error) *error = 0;
    return false;
}

// FlushFileBuffers needs a handle opened for writing; the read test's are
// not, and Windows drops no file's pages anyway (canDropCachedPages()).
bool writeBackPages(FileHandle, int* error) {
    if (error) *error = 0;
    return false;
}

}  // namespace morvick::platform
