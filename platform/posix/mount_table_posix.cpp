// Linux: /proc/self/mountinfo, the mount table of this process's namespace.
// The kernel writes it from what it keeps of each mount; no file system is
// asked for anything.

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mount_table.h"

namespace morvick::platform {
namespace {

// The table writes space, tab, newline and backslash in names as \ooo.
std::string unescaped(std::string_view field) {
    const auto octal = [&](std::size_t k) { return k < field.size() && field[k] >= '0' && field[k] <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool within(std::string_view path, std::string_view dir) {
    return path == dir || (path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/');
}

// The kernel's own trees and the mounts that only programs use.
bool isSystemMount(const MountedVolume& v) {
    for (std::string_view dir : {"/proc", "/sys", "/dev", "/var/run", "/var/lock"})
        if (within(v.root, dir)) return true;
    // /run holds the system's state; removable media and user shares are
    // mounted below /run/media and /run/user.
    if (within(v.root, "/run") && !within(v.root, "/run/media") && !within(v.root, "/run/user")) return true;
    for (std::string_view t : {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "pstore",
                               "bpf", "debugfs", "tracefs", "mqueue", "hugetlbfs", "configfs", "fusectl",
                               "binfmt_misc", "autofs", "rpc_pipefs", "nsfs", "efivarfs", "selinuxfs", "rootfs"})
        if (v.type == t) return true;
    return false;
}

// One line of the table, with the device number the kernel gives its files.
struct Row {
    MountedVolume volume;
    dev_t device = 0;
};

// Every mount of the table, the system's own included.
bool readTable(std::vector<Row>& out, int* error) {
    out.clear();
    std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (!table) {
        if (error) *error = errno;
        return false;
    }
    std::string line;
    char chunk[512];
    auto take = [&] {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string_view> f = fields(line);
        std::size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        if (f.size() < 5 || dash + 2 >= f.size()) return;
        Row row{{unescaped(f[4]), unescaped(f[dash + 2]), unescaped(f[dash + 1]), {}}, 0};
        row.volume.options = unescaped(f[5]);
        if (dash + 3 < f.size()) row.volume.options += "," + unescaped(f[dash + 3]);
        unsigned major = 0, minor = 0;
        if (std::sscanf(std::string(f[2]).c_str(), "%u:%u", &major, &minor) == 2) row.device = makedev(major, minor);
        out.push_back(std::move(row));
    };
    while (std::fgets(chunk, sizeof chunk, table)) {
        line.append(chunk);
        if (line.back() != '\n') continue;
        line.pop_back();
        take();
        line.clear();
    }
    if (!line.empty()) take();
    const bool failed = std::ferror(table) != 0;
    const int e = errno;
    std::fclose(table);
    if (failed) {
        out.clear();
        if (error) *error = e;
        return false;
    }
    return true;
}

}  // namespace

bool listMountedVolumes(std::vector<MountedVolume>& out, int* error) {
    out.clear();
    std::vector<Row> rows;
    if (!readTable(rows, error)) return false;
    for (Row& r : rows)
        if (!isSystemMount(r.volume)) out.push_back(std::move(r.volume));
    return true;
}

bool systemFileSystemDevices(std::vector<std::uint64_t>& out, int* error) {
    out.clear();
    std::vector<Row> rows;
    if (!readTable(rows, error)) return false;
    for (const Row& r : rows)
        for (std::string_view t : {"proc", "sysfs", "devtmpfs", "devpts", "debugfs", "tracefs", "securityfs", "cgroup",
                                   "cgroup2", "mqueue", "configfs", "bpf", "fusectl", "pstore"})
            if (r.volume.type == t) {
                out.push_back(static_cast<std::uint64_t>(r.device));
                break;
            }
    return true;
}

bool mountOfDirectory(const std::string& dir, MountedVolume& out, std::string* why) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) {
        *why = std::string("cannot look it up: ") + std::strerror(errno);
        return false;
    }
    // The path with its links resolved, to choose among the mounts of one
    // device (a file system mounted twice, bind mounts of its folders).
    std::string real = dir;
    if (char* r = ::realpath(dir.c_str(), nullptr)) {
        real = r;
        std::free(r);
    }
    std::vector<Row> rows;
    int e = 0;
    if (!readTable(rows, &e)) {
        *why = std::string("cannot read the system's mount table: ") + std::strerror(e);
        return false;
    }
    // The mount of the directory's own device whose point is the longest
    // whole leading part of its real path (the later of two equal ones, which
    // is mounted over the earlier); failing that, the last of its device.
    // Where no mount has its device (btrfs gives each subvolume a device of
    // its own), the mount whose point leads the real path.
    const Row* best = nullptr;
    const Row* anyOfDevice = nullptr;
    const Row* byPath = nullptr;
    for (const Row& r : rows) {
        const bool leads = within(real, r.volume.root) || r.volume.root == "/";
        if (r.device == st.st_dev) {
            anyOfDevice = &r;
            if (leads && (!best || r.volume.root.size() >= best->volume.root.size())) best = &r;
        }
        if (leads && (!byPath || r.volume.root.size() >= byPath->volume.root.size())) byPath = &r;
    }
    const Row* found = best ? best : anyOfDevice ? anyOfDevice : byPath;
    if (!found) {
        *why = "no mount in the system's table holds it";
        return false;
    }
    out = found->volume;
    return true;
}

}  // namespace morvick::platform
