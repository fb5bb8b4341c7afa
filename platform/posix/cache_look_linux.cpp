// Linux: the cachestat system call, which counts a file's cached pages in the
// kernel without touching them; where the kernel lacks it (before 6.5, or a
// sandbox that refuses calls it does not know), mincore over a read-only
// mapping of the file, which maps no page in and reads nothing.
//
// cachestat counts the pages of the open file's own mapping. A stacking file
// system (overlayfs, the file system of containers and of many CI runners)
// keeps no pages of its own: its reads and its mappings go to the file of the
// layer below, whose pages cachestat on the upper file never sees, so it says
// "none cached" for a file read a moment ago. A mapping reaches the file that
// holds the pages, so where cachestat finds nothing, mincore is asked too and
// its answer taken: a file system answers cachestat truly exactly when
// cachestat finds the pages that mincore finds.

#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/cache_look.h"
#include "platform/fault_hooks.h"

// Older C library headers do not know the call; its number is the same on
// every architecture that has it (x86_64 and aarch64 included).
#ifndef __NR_cachestat
#define __NR_cachestat 451
#endif

namespace morvick::platform {
namespace {

struct CachestatRange {
    std::uint64_t off;
    std::uint64_t len;  // 0: to the end of the file
};

struct Cachestat {
    std::uint64_t nr_cache;
    std::uint64_t nr_dirty;
    std::uint64_t nr_writeback;
    std::uint64_t nr_evicted;
    std::uint64_t nr_recently_evicted;
};

// Set once the kernel has said it has no cachestat, so later files go
// straight to mincore.
std::atomic<bool> g_noCachestat{false};

// overlayfs's f_type: its files' own mappings hold nothing.
constexpr long kOverlayMagic = 0x794c7630;

// True where the file lies on a file system whose own mapping of it is known
// to hold no pages (a stacking one), so that a zero from cachestat says
// nothing. Asked only when mincore could not be, since fstatfs goes to the
// server on a network or FUSE file system.
bool ownMappingHoldsNothing(int fd) {
    struct statfs st;
    return ::fstatfs(fd, &st) == 0 && static_cast<long>(st.f_type) == kOverlayMagic;
}

long pageSize() {
    static const long page = ::sysconf(_SC_PAGESIZE);
    return page;
}

// mincore over the file in windows of at most 1 GiB of mapping, so the
// page vector stays small whatever the file's size.
bool mincoreBytes(int fd, std::int64_t offset, std::int64_t length, std::int64_t* cached, int* error) {
    constexpr std::int64_t kWindow = std::int64_t{1} << 30;
    const long page = pageSize();
    std::vector<unsigned char> in;
    std::int64_t pages = 0;
    const std::int64_t end = offset + length;
    for (std::int64_t off = offset; off < end; off += kWindow) {
        const std::size_t len = static_cast<std::size_t>(end - off < kWindow ? end - off : kWindow);
        void* map = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(off));
        if (map == MAP_FAILED) {
            *error = errno;
            return false;
        }
        in.resize((len + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page));
        const int rc = ::mincore(map, len, in.data());
        const int e = errno;
        ::munmap(map, len);
        if (rc != 0) {
            *error = e;
            return false;
        }
        for (unsigned char c : in) pages += c & 1;
    }
    const std::int64_t bytes = pages * page;
    *cached = bytes < length ? bytes : length;
    return true;
}

}  // namespace

bool cachedBytes(FileHandle file, std::int64_t offset, std::int64_t length, std::int64_t* cached, CacheLook* how,
                 int* error) {
    int unused = 0;
    int& e = error ? *error : unused;
    e = 0;
    *cached = 0;
    *how = CacheLook::Unavailable;
    if (file == kNoFile) {
        e = EBADF;
        return false;
    }
    if (FaultHooks* hooks = faultHooks()) {
        if ((e = hooks->lookAtCache(file)) != 0) return false;
    }
    const int fd = static_cast<int>(file);
    if (length <= 0) {
        // Nothing to look at (cachestat would take a length of 0 as "to the
        // end of the file").
        *how = g_noCachestat.load(std::memory_order_relaxed) ? CacheLook::Mincore : CacheLook::Cachestat;
        return true;
    }
    if (!g_noCachestat.load(std::memory_order_relaxed)) {
        CachestatRange range{static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length)};
        Cachestat cs{};
        if (::syscall(__NR_cachestat, fd, &range, &cs, 0) == 0) {
            const std::int64_t bytes = static_cast<std::int64_t>(cs.nr_cache) * pageSize();
            *cached = bytes < length ? bytes : length;
            *how = CacheLook::Cachestat;
            if (bytes > 0) return true;
            // Nothing in the file's own mapping: the pages may be the layer
            // below's (see above).
            int mapError = 0;
            std::int64_t mapped = 0;
            if (mincoreBytes(fd, offset, length, &mapped, &mapError)) {
                *cached = mapped;
                *how = CacheLook::Mincore;
                return true;
            }
            // No mapping to be had (a FUSE file system in direct I/O, which
            // keeps no pages either): cachestat's zero stands, except where
            // it is known to see nothing.
            if (!ownMappingHoldsNothing(fd)) return true;
            *how = CacheLook::Unavailable;
            e = mapError;
            return false;
        }
        if (errno != ENOSYS && errno != EPERM) {
            e = errno;
            return false;
        }
        g_noCachestat.store(true, std::memory_order_relaxed);
    }
    *how = CacheLook::Mincore;
    if (mincoreBytes(fd, offset, length, cached, &e)) return true;
    *how = CacheLook::Unavailable;
    return false;
}

bool writeBackPages(FileHandle file, int* error) {
    int e = 0;
    if (file == kNoFile) {
        e = EBADF;
    } else {
        // fdatasync on a stacking file system goes to the file below, where
        // sync_file_range would only see the upper file's empty mapping.
        int rc;
        do {
            rc = ::fdatasync(static_cast<int>(file));
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) e = errno;
    }
    if (error) *error = e;
    return e == 0;
}

}  // namespace morvick::platform
