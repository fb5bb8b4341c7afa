#pragma once
// How much of an open file is in this machine's page cache now, without
// reading it or bringing any of it in.

#include <cstdint>

#include "platform/file_access.h"

namespace morvick::platform {

enum class CacheLook : int {
    Unavailable = 0,  // the system gives no way to tell (Windows)
    Cachestat = 1,    // the cachestat system call (Linux 6.5 and later)
    Mincore = 2,      // mincore over a read-only mapping of the file
};

// True when it could tell: *cached gets the bytes of the `length` bytes from
// `offset` (a multiple of the page size, 4096 will do) found cached, at most
// length, and *how the way whose answer was taken. The pages counted are
// those of the file that holds them: on a stacking file system (overlayfs)
// the layer's below, not the upper file's own empty mapping; where that
// cannot be reached, the look fails rather than answer "none cached". False when it could not: *how is
// Unavailable and *error 0 where the system has no way at all, else *error
// holds the system's code of the failed look. Reads nothing of the file and
// leaves its offset alone. The cost grows with the pages in the range. Asks
// nothing that reaches a share's server: what a mount lets the look see is
// decided once a mount (its type), not once a file.
bool cachedBytes(FileHandle file, std::int64_t offset, std::int64_t length, std::int64_t* cached, CacheLook* how,
                 int* error = nullptr);

// Writes the open file's pages not yet written to its disk and waits for
// them (data only, fdatasync), so that an eviction can drop them afterwards:
// a dirty page cannot be dropped. True when written back (or nothing was
// waiting); false with *error the system's code, or 0 where the system has
// no way for a file opened for reading only (Windows). Costs a flush of the
// device's write cache even for a clean file: call it only for a file whose
// pages stayed after an eviction.
bool writeBackPages(FileHandle file, int* error = nullptr);

}  // namespace morvick::platform
