#pragma once
// The method block of a report: how the run read (read size, buffered or
// cold, masks, recursion), what it read from (the start directory's mount,
// and for network and FUSE mounts the options that bear on caching), where
// and when (host, version, start time), so that two runs or two tools can be
// compared on the same terms.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/mount_table.h"

namespace morvick {

struct RunResult;
struct RunMethod;
struct StartMount;
class TWorkThread;

// Fills r.method from this machine and the time now; call it when the run
// starts. Asks no file system, so any thread may: the start directory's
// mount comes from the worker (describeMount, by collectFinal).
void describeMethod(RunResult& r);

// The mount fields of m from the mount that the worker found holding the
// start directory (by its device, links followed); left alone while the
// worker has not looked yet.
void describeMount(RunMethod& m, const StartMount& found);

// The directories that the worker's walks did not enter, its choice of
// one file system, and how many readers it has.
void describeSkipped(RunMethod& m, const TWorkThread& worker);

// The mount whose root is the longest leading part of `dir` (absolute), as
// text; nullptr when none is. Links in `dir` are not followed, and a mount
// left out of the table is not seen: a guess for a path, where
// platform::mountOfDirectory knows the directory's own.
const platform::MountedVolume* mountOf(const std::string& dir, const std::vector<platform::MountedVolume>& table);

// True for file systems whose data another machine or a user-space program
// serves (NFS, CIFS/SMB, FUSE and the like), whose own caches cannot be seen.
bool isRemoteFileSystem(std::string_view type);

// What the report cannot see of a FUSE client's own cache, for a file
// system of type `type`; "" where there is none to speak of. rclone's mount
// (fuse.rclone) may keep whole files on a local disk (--vfs-cache-mode
// full), so that a second run reads that disk, not the share; any other
// FUSE client (fuse, fuseblk, fuse.sshfs...) may keep data of its own.
std::string clientCacheNote(std::string_view type);

// The options of a comma-separated list that bear on caching (cache=,
// actimeo, ac/noac, the attribute-cache times, vers, lookupcache, fsc), as
// name and value ("" for a bare flag), in the list's order.
std::vector<std::pair<std::string, std::string>> cacheMountOptions(std::string_view options);

// The block's lines for the text report (after the Cache line).
std::string methodText(const RunResult& r);
// The "method" object of the JSON report.
nlohmann::json methodJson(const RunResult& r);

}  // namespace morvick
