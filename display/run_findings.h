#pragma once
// The parts of a run's report that say what was measured and how far to
// trust it: open and close times, the slowest files, sparse files, the
// cache's share, the method. RunResult (display/run_report.h) holds them;
// here are their types and printed forms.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "display/number_forms.h"

#include "worker/changed_files.h"
#include "worker/links_out.h"
#include "worker/slowest_files.h"

namespace morvick {

struct RunResult;
class TWorkThread;

struct CacheShare {
    // "cachestat", "mincore", or "unavailable" (no look could be made).
    std::string method = "unavailable";
    std::int64_t lookedFiles = 0;
    std::int64_t cachedBytes = 0;  // estimated from the sample when sampled
    double share = 0;              // of the bytes looked at; 0 when none was
    bool sampled = false;          // some small files were not looked at
    bool largeSampled = false;     // the large files were looked at in ranges
    std::int64_t unknownFiles = 0; // files whose look failed
    // Cold runs: files whose pages were not yet written to disk, written
    // back before their reads so that the eviction could drop them.
    std::int64_t writtenBackFiles = 0;
};

// How the run was made, for comparing two runs or two tools.
struct RunMethod {
    std::int64_t readSize = 0;
    std::string fsType;       // of the start directory's mount; "" when not found
    std::string mountSource;
    std::string mountPoint;
    // The mount's options that bear on caching, for NFS, CIFS and FUSE
    // mounts (cache=, actimeo, ac/noac, vers and the like), as name, value
    // ("" for a bare flag), in the mount's order.
    std::vector<std::pair<std::string, std::string>> mountOptions;
    bool remote = false;      // a network or FUSE file system
    std::string host;
    std::string version;      // "1.2 (d33eddf)"
    std::string started;      // ISO 8601 local time with its offset
    std::string mountError;   // why fsType is unknown, when it is
    bool oneFileSystem = false;  // no directory on another device entered
    // Directories not entered: on the kernel's own file systems (proc,
    // sysfs, devtmpfs...), and on other devices under oneFileSystem.
    std::int64_t skippedSystemDirs = 0;
    std::int64_t skippedOtherDeviceDirs = 0;
    // Files opened and left unread on those kernel file systems (a link to
    // /proc or /sys), and the first KernelFiles::kKept of them.
    std::int64_t skippedSystemFiles = 0;
    std::vector<std::string> skippedSystemFilePaths;
    int readers = 1;  // how many read at once
};

// Reads the worker's cache tallies and makes the run's share of them
// (sampled small files weighed by all the small files' bytes).
CacheShare cacheShareOf(const TWorkThread& worker);

// The warning for a run whose figures are largely this machine's cache (not
// cold, share above a quarter); empty when there is none to give.
std::string cacheWarning(const RunResult& r);

// Lines of the text report under its table (the speed in MB/s, open and
// close, sparse files, the cache, its warning, the slowest files), numbers in
// `forms`; "" when the test never started.
std::string findingsText(const RunResult& r, const NumberForms& forms = {});

// Adds open_time_ns, close_time_ns, slowest, sparse, changed, links_out, cache and
// cache_warning to a report object.
void addFindingsJson(const RunResult& r, nlohmann::json& j);

// "1.234 ms" for nanoseconds, three decimals, for the text report.
std::string nsAsMs(std::uint64_t ns);

}  // namespace morvick
