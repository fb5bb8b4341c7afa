#pragma once
// The system's list of mounted volumes, as a drive list shows it. Reading it
// never asks a volume anything, so a share whose server is gone is listed
// like any other (asking it would hold the caller for as long as it is gone).

#include <cstdint>
#include <string>
#include <vector>

namespace morvick::platform {

struct MountedVolume {
    std::string root;    // where it is mounted: "/mnt/share" ("C:\" on Windows)
    std::string source;  // what is mounted: a device, "host:/path", a share
    std::string type;    // the file system's type ("ext4", "fuse.sshfs"; "network" on Windows)
    // The mount's options as the table gives them, comma-separated: the
    // mount point's own, then the file system's ("rw,relatime,vers=4.2");
    // empty where the system lists none (Windows).
    std::string options;
};

// The volumes in the order the system lists them, the system's own ones
// (/proc, /sys, cgroup trees and the like) left out. False when the table
// could not be read; *error then says why (an errno value on POSIX, a system
// error code on Windows) and `out` is left empty.
bool listMountedVolumes(std::vector<MountedVolume>& out, int* error = nullptr);

// The mount that holds the directory itself, links in its path followed: on
// POSIX the mount whose device number is the directory's (the table's
// major:minor), the system's own mounts included (/dev/shm, /proc); on
// Windows the volume of the directory's opened handle. Asks the directory's
// file system for the directory's identity, so it waits as long as a share
// whose server is gone: call it off the window's thread. False when none was
// found; *why then says why, in words for a report.
bool mountOfDirectory(const std::string& dir, MountedVolume& out, std::string* why);

// The device numbers (as DirIdentity::device gives them) of the mounts of the
// kernel's own trees, whose files are no data to read and some of which are
// consumed by reading (/proc/kmsg): proc, sysfs, devtmpfs, devpts, debugfs,
// tracefs, securityfs, cgroup and cgroup2, mqueue, configfs, bpf, fusectl and
// pstore. Read from the mount table, no file system asked. False when the
// table could not be read (*error says why); Windows has none, and gives an
// empty list.
bool systemFileSystemDevices(std::vector<std::uint64_t>& out, int* error = nullptr);

}  // namespace morvick::platform
