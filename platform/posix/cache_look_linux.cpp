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

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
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

// A file system's type is its mount's, so whether its own mappings hold its
// pages is decided once a mount, here, by its mount id (or, on a kernel that
// gives none, its device), and kept for the rest of the process. Finding the
// mount asks nothing of the file system: statx with AT_STATX_DONT_SYNC takes
// what the kernel holds already, and the mount table lies in /proc. fstatfs,
// by contrast, goes to the server on a network or FUSE file system, a round
// trip on every file looked at where no mapping can be had (a FUSE file in
// direct I/O): 1.2 ms each on a share 1 ms away.
struct MountSeen {
    std::uint64_t id;   // the mount's id; kNoMountId where the kernel gives none
    std::uint64_t dev;  // the file's device: with the id, a mount made later
                        // under a reused id is told apart
    bool holdsNothing;
};
std::mutex g_mountsMutex;
std::vector<MountSeen> g_mounts;
// More mounts than a run meets; past it each look reads the table again.
constexpr std::size_t kMountsKept = 256;
constexpr std::uint64_t kNoMountId = ~std::uint64_t{0};

// The open file's mount, found without asking its file system.
bool mountOf(int fd, MountSeen* m) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0) return false;
    m->id = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : kNoMountId;
    m->dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    return true;
}

// The type of the mount from /proc/self/mountinfo ("36 35 98:0 /root /point
// options [tags] - type source super-options"), found by its id, or by its
// device where the kernel gave no id; empty when the table has no such mount
// or cannot be read.
std::string mountTypeOf(const MountSeen& m) {
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string table;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        table.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::size_t at = 0;
    while (at < table.size()) {
        std::size_t end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        const std::string_view line(table.data() + at, end - at);
        at = end + 1;
        unsigned long long id = 0, parent = 0;
        unsigned major = 0, minor = 0;
        if (std::sscanf(std::string(line.substr(0, 64)).c_str(), "%llu %llu %u:%u", &id, &parent, &major, &minor) != 4)
            continue;
        if (m.id != kNoMountId ? id != m.id : makedev(major, minor) != m.dev) continue;
        // The optional tags end at a lone "-"; the type follows it.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) return {};
        const std::string_view rest = line.substr(dash + 3);
        return std::string(rest.substr(0, rest.find(' ')));
    }
    return {};
}

bool typeHoldsNothing(const std::string& type) { return type == "overlay" || type == "overlayfs"; }

// True where the file lies on a file system whose own mapping of it is known
// to hold no pages (a stacking one), so that a zero from cachestat says
// nothing. Asked only when mincore could not be.
bool ownMappingHoldsNothing(int fd) {
    MountSeen m{};
    if (mountOf(fd, &m)) {
        {
            std::lock_guard g(g_mountsMutex);
            for (const MountSeen& seen : g_mounts)
                if (seen.id == m.id && seen.dev == m.dev) return seen.holdsNothing;
        }
        const std::string type = mountTypeOf(m);
        if (!type.empty()) {
            m.holdsNothing = typeHoldsNothing(type);
            std::lock_guard g(g_mountsMutex);
            if (g_mounts.size() < kMountsKept) g_mounts.push_back(m);
            return m.holdsNothing;
        }
    }
    // No mount to be found (a kernel before statx, no /proc): the file system
    // itself is asked, as the only way left.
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
