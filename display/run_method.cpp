/*
 * Fills and prints the method block of a report. describeMethod sets the read size, host, version
 * and start time; a nonzero read size is what tells methodText the block was filled. From the
 * final collection, describeMount copies the start directory's mount, and for remote types only,
 * the caching options that cacheMountOptions picks out. describeSkipped copies the skip counts and
 * the reader count. methodText and methodJson then render the same fields as text lines and as a
 * JSON object, escaping invalid bytes in names.
 */
#include "display/run_method.h"

#include <ctime>

#include "display/run_report.h"
#include "morvick_version.h"
#include "platform/host_info.h"
#include "platform/file_access.h"
#include "text/utf8.h"
#include "worker/work_thread.h"

namespace morvick {

const platform::MountedVolume* mountOf(const std::string& dir, const std::vector<platform::MountedVolume>& table) {
    const platform::MountedVolume* best = nullptr;
    for (const platform::MountedVolume& v : table) {
        const std::string& root = v.root;
        // With roots "/" and "/mnt", the dir "/mnt/x" matches both: "/" ends in a separator, and
        // "/mnt" is followed by '/' in dir. The longer root, "/mnt", wins.
        if (root.empty() || dir.compare(0, root.size(), root) != 0) continue;
        // "/mnt/a" holds "/mnt/a" and "/mnt/a/b", not "/mnt/ab".
        const bool whole = dir.size() == root.size() || root.back() == '/' || root.back() == '\\' ||
                           dir[root.size()] == '/' || dir[root.size()] == '\\';
        // The later of two equal roots is mounted over the earlier.
        if (whole && (!best || root.size() >= best->root.size())) best = &v;
    }
    return best;
}

bool isRemoteFileSystem(std::string_view type) {
    // Any type starting with those four letters counts, so every FUSE variant is remote without
    // being listed.
    if (type.substr(0, 4) == "fuse") return true;  // fuse, fuseblk, fuse.sshfs
    for (std::string_view t : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "afs", "glusterfs", "lustre",
                               "gfs2", "ocfs2", "network"})
        if (type == t) return true;
    return false;
}

std::string clientCacheNote(std::string_view type) {
    if (type == "fuse.rclone")
        return "rclone's mount: with --vfs-cache-mode full or writes it keeps the files it read on a local disk, "
               "which the page-cache look cannot see, so a second run may read that disk and not the share";
    // An empty type gives an empty substr, so an unknown file system gets no note.
    if (type.substr(0, 4) == "fuse")
        return "a FUSE client: a cache of its own, in its memory or on a disk, cannot be seen from here";
    return {};
}

std::vector<std::pair<std::string, std::string>> cacheMountOptions(std::string_view options) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t at = 0;
    // "<=" also parses the empty item after a trailing comma or in an empty list; it matches no
    // name and adds nothing. Once end reaches the end, at becomes size + 1 and the loop stops.
    while (at <= options.size()) {
        std::size_t end = options.find(',', at);
        if (end == std::string_view::npos) end = options.size();
        const std::string_view item = options.substr(at, end - at);
        const std::size_t eq = item.find('=');
        // With no '=', eq is npos and the name is the whole item, kept with an empty value as a
        // bare flag. For example, "rw,vers=4.2,noac,rsize=1048576" gives (vers, 4.2) and then
        // (noac, "").
        const std::string_view name = item.substr(0, eq);
        for (std::string_view k : {"cache", "actimeo", "ac", "noac", "acregmin", "acregmax", "acdirmin", "acdirmax",
                                   "vers", "nfsvers", "lookupcache", "fsc", "nocto", "kernel_cache", "auto_cache",
                                   "direct_io"}) {
            if (name == k) {
                out.emplace_back(std::string(name),
                                 eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1)));
                break;
            }
        }
        at = end + 1;
    }
    return out;
}

void describeMethod(RunResult& r) {
    RunMethod& m = r.method;
    m.readSize = kTestReadSize;
    // This placeholder holds only while no mount was recorded; describeMount replaces it or clears
    // it once the worker has looked.
    if (m.fsType.empty() && m.mountError.empty()) m.mountError = "not looked up: the run ended before it began";
    m.host = platform::hostName();
    // The revision is added in parentheses only when it is not empty.
    m.version = std::string(MORVICK_VERSION) + (std::string(MORVICK_REVISION).empty()
                                                    ? std::string()
                                                    : std::string(" (") + MORVICK_REVISION + ")");
    m.started = platform::localTimeText(std::time(nullptr));
}

void describeMount(RunMethod& m, const StartMount& found) {
    // Before the worker looks, the fields stay as describeMethod left them, including its
    // placeholder reason.
    if (!found.looked) return;
    if (found.found) {
        const platform::MountedVolume& v = found.volume;
        m.fsType = v.type;
        m.mountSource = v.source;
        m.mountPoint = v.root;
        m.remote = isRemoteFileSystem(v.type);
        // Options are kept only for remote types; a local mount gets an empty list.
        m.mountOptions = m.remote ? cacheMountOptions(v.options) : decltype(m.mountOptions){};
        m.mountError.clear();
    } else {
        m.fsType.clear();
        m.mountSource.clear();
        m.mountPoint.clear();
        m.remote = false;
        m.mountOptions.clear();
        m.mountError = found.why;
    }
}

void describeSkipped(RunMethod& m, const TWorkThread& w) {
    m.oneFileSystem = w.options().oneFileSystem;
    // Relaxed loads take each counter as it stands, with no ordering against the others.
    m.skippedSystemDirs = w.findings().skippedSystemDirs.load(std::memory_order_relaxed);
    m.skippedOtherDeviceDirs = w.findings().skippedOtherDeviceDirs.load(std::memory_order_relaxed);
    m.skippedSystemFiles = w.findings().kernelFiles.count();
    m.skippedSystemFilePaths = w.findings().kernelFiles.keptCopy();
    m.readers = w.options().readers;
}

std::string methodText(const RunResult& r) {
    const RunMethod& m = r.method;
    // The block is skipped when describeMethod never ran, since only it sets a nonzero read size.
    if (m.readSize == 0) return {};  // not described
    std::string out;
    out += "Read size:      " + std::to_string(m.readSize) + " bytes a read\n";
    if (m.fsType.empty()) {
        out += "File system:    unknown (" + m.mountError + ")\n";
    } else {
        out += "File system:    " + escapeInvalidUtf8(m.fsType) + ", " + escapeInvalidUtf8(m.mountSource) +
               " on " + escapeInvalidUtf8(m.mountPoint) + "\n";
    }
    if (!m.mountOptions.empty()) {
        std::string list;
        for (const auto& [name, value] : m.mountOptions)
            list += (list.empty() ? "" : ",") + name + (value.empty() ? "" : "=" + value);
        out += "Mount options:  " + escapeInvalidUtf8(list) + "\n";
    }
    if (const std::string note = clientCacheNote(m.fsType); !note.empty()) out += "Client cache:   " + note + "\n";
    // The line shows when anything was skipped or one file system was chosen; the other-device
    // count is added only in that second case.
    if (m.skippedSystemDirs > 0 || m.skippedOtherDeviceDirs > 0 || m.oneFileSystem) {
        // n = 1 gives "1 directory"; any other count, zero included, gives "directories".
        const auto dirs = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " directory" : " directories"); };
        std::string text = dirs(m.skippedSystemDirs) + " on the kernel's own file systems (proc, sysfs and the like)";
        if (m.oneFileSystem) text += ", " + dirs(m.skippedOtherDeviceDirs) + " on other devices (one file system)";
        out += "Skipped:        " + text + ", not entered\n";
    }
    if (m.skippedSystemFiles > 0) {
        const std::int64_t n = m.skippedSystemFiles;
        std::string text = std::to_string(n) + (n == 1 ? " file" : " files") +
                           " on the kernel's own file systems (a link to /proc or /sys), not read";
        // Only the first kept path is named; the count stands for the rest.
        if (!m.skippedSystemFilePaths.empty()) text += "; first: " + escapeInvalidUtf8(m.skippedSystemFilePaths.front());
        out += "Skipped:        " + text + "\n";
    }
    // One reader's block reads as it always did.
    if (m.readers > 1) out += "Readers:        " + std::to_string(m.readers) + " at once, each file read by one\n";
    out += fleetMethodText(r);
    out += "Host:           " + (m.host.empty() ? std::string("-") : escapeInvalidUtf8(m.host)) + "\n";
    out += "Version:        morvick " + m.version + "\n";
    out += "Started:        " + m.started + "\n";
    return out;
}

nlohmann::json methodJson(const RunResult& r) {
    using nlohmann::json;
    const RunMethod& m = r.method;
    const auto orNull = [](const std::string& s) { return s.empty() ? json(nullptr) : json(escapeInvalidUtf8(s)); };
    json skippedPaths = json::array();
    for (const std::string& p : m.skippedSystemFilePaths) skippedPaths.push_back(escapeInvalidUtf8(p));
    json options = json::object();
    for (const auto& [name, value] : m.mountOptions)
        options[escapeInvalidUtf8(name)] = value.empty() ? json(true) : json(escapeInvalidUtf8(value));
    json j = {{"read_size", m.readSize},
              {"cache", r.cold ? "cold" : "buffered"},
              {"masks", masksJson(r.masks)},
              {"recursive", r.recursive},
              {"fs_type", orNull(m.fsType)},
              {"mount_source", orNull(m.mountSource)},
              {"mount_point", orNull(m.mountPoint)},
              {"mount_options", options},
              {"remote", m.remote},
              {"client_cache", clientCacheNote(m.fsType).empty() ? json(nullptr) : json(clientCacheNote(m.fsType))},
              {"one_file_system", m.oneFileSystem},
              {"readers", m.readers},
              {"skipped_dirs", {{"system", m.skippedSystemDirs}, {"other_device", m.skippedOtherDeviceDirs}}},
              {"skipped_files", {{"system", m.skippedSystemFiles}, {"paths", skippedPaths}}},
              {"host", orNull(m.host)},
              {"version", m.version},
              {"started", orNull(m.started)}};
    // The key is present only when a reason is set, so a found mount carries no mount_error.
    if (!m.mountError.empty()) j["mount_error"] = m.mountError;
    return j;
}

}  // namespace morvick
