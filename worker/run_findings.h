#pragma once
// What the read test finds out about its files beside their read times: how
// long their opens and closes took, which files were slowest, which hold far
// fewer blocks than their size, and how much of their data was in this
// machine's cache before it was read. One thread (the worker) writes; any
// thread may read at any time (each figure on its own).

#include <atomic>
#include <cstdint>

#include "worker/changed_files.h"
#include "worker/file_time_histogram.h"
#include "worker/kernel_files.h"
#include "worker/links_out.h"
#include "worker/swapped_files.h"
#include "worker/slowest_files.h"

namespace morvick {

// How the cache was looked at (platform/cache_look.h gives the same three).
enum class CacheLookKind : int { Unavailable = 0, Cachestat = 1, Mincore = 2 };

class RunFindings {
public:
    // Single writer: load and store, no locked instruction per file.
    static void add(std::atomic<std::int64_t>& a, std::int64_t n) {
        a.store(a.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }

    FileTimeHistogram openTimes;   // every open tried, failed ones included
    FileTimeHistogram closeTimes;  // every file that opened
    SlowestFiles slowest;          // files read whole, nothing failed

    // Files whose allocated blocks are far fewer than their size (sparse,
    // compressed, deduplicated), and the sum of their sizes.
    std::atomic<std::int64_t> sparseFiles{0}, sparseBytes{0};

    // The cache's share, in two groups: the files looked at each (large
    // ones, and the first small ones), and the small files after those, of
    // which only a sample is looked at. For each: the files looked at, the
    // sum of their sizes, the bytes of them found cached; for the sampled
    // group also the sum of all its sizes, looked at or not.
    struct CacheGroup {
        std::atomic<std::int64_t> files{0}, bytes{0}, cached{0}, allBytes{0};
    };
    CacheGroup cacheLarge, cacheSmall;
    std::atomic<std::int64_t> cacheUnknownFiles{0};  // a look that failed
    std::atomic<int> cacheMethod{0};                 // a CacheLookKind; the last that worked
    std::atomic<bool> cacheSampled{false};           // some small file was not looked at
    std::atomic<bool> cacheLargeSampled{false};      // a large file was looked at in ranges

    // Files read whole (no failure) whose bytes were not the survey's size.
    ChangedFiles changed;
    // Surveyed files the test did not meet, and files it read that the
    // survey had not counted.
    SwappedFiles swapped;

    // Files read more than once, for matching more than one mask, and the
    // bytes of those repeated reads.
    std::atomic<std::int64_t> repeatedFiles{0}, repeatedBytes{0};
    // Cold runs: files whose pages stayed after the eviction because they
    // were not yet written to disk, and were written back to be dropped.
    std::atomic<std::int64_t> coldWrittenBackFiles{0};
    // Directories left unentered, as the survey met them (the read test
    // meets the same): on the kernel's own file systems (proc, sysfs...), and
    // on another device than the start directory's under oneFileSystem.
    std::atomic<std::int64_t> skippedSystemDirs{0}, skippedOtherDeviceDirs{0};
    // Files opened by the read test and left unread on those file systems.
    KernelFiles kernelFiles;
    // Links to directories that lead out of the start directory.
    LinksOut linksOut;
};

}  // namespace morvick
