// morvick-fault-fs: a read-only FUSE passthrough of a directory that fails or
// stalls chosen calls, so tests can make a share break exactly where they
// want (a listing that fails part-way, a read that fails after part of the
// file, a directory whose open never returns).
//
//   morvick-fault-fs SOURCE MOUNTPOINT [RULE...]
//
// A RULE is comma-separated key=value items:
//   op=opendir|readdir|stat|open|read   the call (stat is FUSE's getattr)
//   path=/sub/file                      the path under the mount; none: every path
//   error=EIO|EACCES|ENOENT|ESTALE|ENOTCONN|EPERM   fail with it (EIO when no action is named)
//   after=N       readdir: list N entries, then fail; read: fail at offsets >= N
//   stall         never answer (the caller hangs until the daemon goes)
//   delay=MS      answer after MS milliseconds
// It runs in the foreground and says "stalled OP PATH" on stderr when a call
// stalls, so a test knows when the hang has begun. Files are opened with
// direct I/O, so every read the program makes reaches this daemon as it is.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Rule {
    std::string op, path;  // empty path: every path
    int error = EIO;
    long long after = -1;
    bool stall = false;
    int delayMs = 0;
};

std::string g_source;
std::vector<Rule> g_rules;

int errorNamed(const std::string& name) {
    static const std::map<std::string, int> kNames = {{"EIO", EIO},       {"EACCES", EACCES},
                                                      {"ENOENT", ENOENT}, {"ESTALE", ESTALE},
                                                      {"ENOTCONN", ENOTCONN}, {"EPERM", EPERM}};
    const auto it = kNames.find(name);
    if (it == kNames.end()) {
        std::fprintf(stderr, "morvick-fault-fs: unknown error %s\n", name.c_str());
        std::exit(2);
    }
    return it->second;
}

Rule parseRule(const std::string& text) {
    Rule r;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t eq = item.find('=');
        const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        if (key == "op") r.op = value;
        else if (key == "path") r.path = value;
        else if (key == "error") r.error = errorNamed(value);
        else if (key == "after") r.after = std::atoll(value.c_str());
        else if (key == "stall") r.stall = true;
        else if (key == "delay") r.delayMs = std::atoi(value.c_str());
        else if (!key.empty()) {
            std::fprintf(stderr, "morvick-fault-fs: unknown rule item %s\n", item.c_str());
            std::exit(2);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return r;
}

const Rule* ruleFor(const char* op, const char* path) {
    for (const Rule& r : g_rules)
        if (r.op == op && (r.path.empty() || r.path == path)) return &r;
    return nullptr;
}

[[noreturn]] void stallForever(const char* op, const char* path) {
    std::fprintf(stderr, "stalled %s %s\n", op, path);
    std::fflush(stderr);
    for (;;) ::pause();
}

// What the rule does before the call proper: 0 to go on, or -errno. after=
// rules are left to the call, which knows its position.
int apply(const Rule* r, const char* op, const char* path) {
    if (!r) return 0;
    if (r->delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r->delayMs));
    if (r->stall) stallForever(op, path);
    if (r->after >= 0 || r->delayMs) return 0;
    return -r->error;
}

std::string real(const char* path) { return g_source + path; }

int fsGetattr(const char* path, struct stat* st, fuse_file_info*) {
    if (int e = apply(ruleFor("stat", path), "stat", path)) return e;
    return ::lstat(real(path).c_str(), st) == 0 ? 0 : -errno;
}

int fsReadlink(const char* path, char* buf, size_t size) {
    const ssize_t n = ::readlink(real(path).c_str(), buf, size - 1);
    if (n < 0) return -errno;
    buf[n] = '\0';
    return 0;
}

struct DirEntryCopy {
    std::string name;
    mode_t type;
};

int fsOpendir(const char* path, fuse_file_info* fi) {
    if (int e = apply(ruleFor("opendir", path), "opendir", path)) return e;
    DIR* d = ::opendir(real(path).c_str());
    if (!d) return -errno;
    auto* entries = new std::vector<DirEntryCopy>;
    while (const dirent* e = ::readdir(d)) entries->push_back({e->d_name, static_cast<mode_t>(DTTOIF(e->d_type))});
    ::closedir(d);
    fi->fh = reinterpret_cast<std::uint64_t>(entries);
    return 0;
}

// Offsets are entry numbers, so a listing resumes where the kernel's buffer
// filled, and an after= rule fails exactly at its entry.
int fsReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi,
              fuse_readdir_flags) {
    const Rule* r = ruleFor("readdir", path);
    if (r && r->after < 0) {
        if (int e = apply(r, "readdir", path)) return e;
    } else if (r && r->delayMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(r->delayMs));
    }
    const auto& entries = *reinterpret_cast<std::vector<DirEntryCopy>*>(fi->fh);
    for (std::size_t i = static_cast<std::size_t>(offset); i < entries.size(); ++i) {
        if (r && r->after >= 0 && static_cast<long long>(i) >= r->after) {
            if (i == static_cast<std::size_t>(offset)) {
                if (r->stall) stallForever("readdir", path);
                return -r->error;
            }
            return 0;  // the failure comes with the next call
        }
        struct stat st {};
        st.st_mode = entries[i].type;
        if (fill(buf, entries[i].name.c_str(), &st, static_cast<off_t>(i + 1), static_cast<fuse_fill_dir_flags>(0)))
            return 0;
    }
    return 0;
}

int fsReleasedir(const char*, fuse_file_info* fi) {
    delete reinterpret_cast<std::vector<DirEntryCopy>*>(fi->fh);
    return 0;
}

int fsOpen(const char* path, fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    if (int e = apply(ruleFor("open", path), "open", path)) return e;
    const int fd = ::open(real(path).c_str(), O_RDONLY);
    if (fd < 0) return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    fi->direct_io = 1;
    return 0;
}

int fsRead(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const Rule* r = ruleFor("read", path);
    if (r && r->after < 0) {
        if (int e = apply(r, "read", path)) return e;
    } else if (r) {
        if (r->delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r->delayMs));
        if (offset >= r->after) {
            if (r->stall) stallForever("read", path);
            return -r->error;
        }
        // The part before the failing offset still comes in.
        size = std::min<size_t>(size, static_cast<size_t>(r->after - offset));
    }
    const ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int fsRelease(const char*, fuse_file_info* fi) {
    ::close(static_cast<int>(fi->fh));
    return 0;
}

int fsStatfs(const char*, struct statvfs* st) { return ::statvfs(g_source.c_str(), st) == 0 ? 0 : -errno; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: morvick-fault-fs SOURCE MOUNTPOINT [RULE...]\n");
        return 2;
    }
    char* source = ::realpath(argv[1], nullptr);
    if (!source) {
        std::fprintf(stderr, "morvick-fault-fs: %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    g_source = source;
    std::free(source);
    for (int i = 3; i < argc; ++i) g_rules.push_back(parseRule(argv[i]));

    fuse_operations ops{};
    ops.getattr = fsGetattr;
    ops.readlink = fsReadlink;
    ops.opendir = fsOpendir;
    ops.readdir = fsReaddir;
    ops.releasedir = fsReleasedir;
    ops.open = fsOpen;
    ops.read = fsRead;
    ops.release = fsRelease;
    ops.statfs = fsStatfs;

    // Foreground, read-only, the kernel checking permissions from the modes
    // (so an unreadable file is refused as on a disk), nothing cached.
    std::vector<std::string> fuseArgs = {argv[0], argv[2], "-f", "-o",
                                         "ro,default_permissions,fsname=morvick-fault,attr_timeout=0,entry_timeout=0"};
    std::vector<char*> fuseArgv;
    for (auto& a : fuseArgs) fuseArgv.push_back(a.data());
    return fuse_main(static_cast<int>(fuseArgv.size()), fuseArgv.data(), &ops, nullptr);
}
