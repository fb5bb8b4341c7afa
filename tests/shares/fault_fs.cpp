// morvick-fault-fs: a read-only FUSE passthrough of a directory that fails or
// stalls chosen calls, so tests can make a share break exactly where they
// want (a listing that fails part-way, a read that fails after part of the
// file, a directory whose open never returns), and that can answer every
// call late, as a share across a network does.
//
//   morvick-fault-fs [--delay-us N] [--threads N] SOURCE MOUNTPOINT [RULE...]
//
//   --delay-us N  every call (stat, list, open, read, close, ...) answers N
//                 microseconds late, on top of what a rule adds; 0 by default
//   --threads N   at most N calls are served at once, each on a thread of its
//                 own (64 by default; 1 serves them one after another)
//
// A RULE is comma-separated key=value items:
//   op=opendir|readdir|stat|open|read|statfs   the call (stat is FUSE's getattr)
//   path=/sub/file                      the path under the mount; none: every path
//   error=EIO|EACCES|ENOENT|ESTALE|ENOTCONN|EPERM   fail with it (EIO when no action is named)
//   after=N       readdir: list N entries, then fail; read: fail at offsets >= N
//   stall         never answer (the caller hangs until the daemon goes)
//   delay=MS      answer after MS milliseconds
//   note          say "called OP PATH" on stderr, then answer as usual, so a
//                 test can count the calls that reach the daemon
// It runs in the foreground and says "stalled OP PATH" on stderr when a call
// stalls, so a test knows when the hang has begun. Files are opened with
// direct I/O, so every read the program makes reaches this daemon as it is.
// The rules and options are fixed before the first call and only read after
// it, and each open directory's listing belongs to its handle, so calls on
// several threads share nothing that changes.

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
    bool note = false;
    bool errorNamed = false;  // error= given, so a noted call fails too
    int delayMs = 0;
};

std::string g_source;
std::vector<Rule> g_rules;
long long g_delayUs = 0;

// The delay that every call pays before anything else.
void pace() {
    if (g_delayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(g_delayUs));
}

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
        else if (key == "error") r.error = errorNamed(value), r.errorNamed = true;
        else if (key == "after") r.after = std::atoll(value.c_str());
        else if (key == "stall") r.stall = true;
        else if (key == "note") r.note = true;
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
    if (r->note) {
        std::fprintf(stderr, "called %s %s\n", op, path);
        std::fflush(stderr);
        // Only noted: the call goes on as it would without the rule.
        if (!r->delayMs && !r->stall && r->after < 0 && !r->errorNamed) return 0;
    }
    if (r->delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r->delayMs));
    if (r->stall) stallForever(op, path);
    if (r->after >= 0 || r->delayMs) return 0;
    return -r->error;
}

std::string real(const char* path) { return g_source + path; }

int fsGetattr(const char* path, struct stat* st, fuse_file_info*) {
    pace();
    if (int e = apply(ruleFor("stat", path), "stat", path)) return e;
    return ::lstat(real(path).c_str(), st) == 0 ? 0 : -errno;
}

int fsReadlink(const char* path, char* buf, size_t size) {
    pace();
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
    pace();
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
    pace();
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
    pace();
    delete reinterpret_cast<std::vector<DirEntryCopy>*>(fi->fh);
    return 0;
}

int fsOpen(const char* path, fuse_file_info* fi) {
    pace();
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    if (int e = apply(ruleFor("open", path), "open", path)) return e;
    const int fd = ::open(real(path).c_str(), O_RDONLY);
    if (fd < 0) return -errno;
    fi->fh = static_cast<std::uint64_t>(fd);
    fi->direct_io = 1;
    return 0;
}

int fsRead(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    pace();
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
    pace();
    ::close(static_cast<int>(fi->fh));
    return 0;
}

// A close waits for its flush, as it waits for the server on a share; the
// release after it goes on without the caller.
int fsFlush(const char*, fuse_file_info*) {
    pace();
    return 0;
}

int fsStatfs(const char* path, struct statvfs* st) {
    pace();
    if (int e = apply(ruleFor("statfs", path), "statfs", path)) return e;
    return ::statvfs(g_source.c_str(), st) == 0 ? 0 : -errno;
}

// A whole number from min to max, or -1.
long long numberArg(const char* text, long long min, long long max) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && v >= min && v <= max ? v : -1;
}

}  // namespace

int main(int argc, char** argv) {
    long long threads = 64;
    int first = 1;
    for (; first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0; first += 2) {
        const std::string name = argv[first];
        if (name == "--delay-us" && (g_delayUs = numberArg(argv[first + 1], 0, 60000000)) >= 0) continue;
        if (name == "--threads" && (threads = numberArg(argv[first + 1], 1, 1024)) >= 1) continue;
        std::fprintf(stderr, "morvick-fault-fs: %s %s: %s\n", argv[first], argv[first + 1],
                     name == "--delay-us"  ? "microseconds from 0 to 60000000"
                     : name == "--threads" ? "from 1 to 1024 threads"
                                           : "unknown option");
        return 2;
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: morvick-fault-fs [--delay-us N] [--threads N] SOURCE MOUNTPOINT [RULE...]\n");
        return 2;
    }
    char* source = ::realpath(argv[first], nullptr);
    if (!source) {
        std::fprintf(stderr, "morvick-fault-fs: %s: %s\n", argv[first], std::strerror(errno));
        return 2;
    }
    g_source = source;
    std::free(source);
    for (int i = first + 2; i < argc; ++i) g_rules.push_back(parseRule(argv[i]));

    fuse_operations ops{};
    ops.getattr = fsGetattr;
    ops.readlink = fsReadlink;
    ops.opendir = fsOpendir;
    ops.readdir = fsReaddir;
    ops.releasedir = fsReleasedir;
    ops.open = fsOpen;
    ops.read = fsRead;
    ops.release = fsRelease;
    ops.flush = fsFlush;
    ops.statfs = fsStatfs;

    // Foreground, read-only, the kernel checking permissions from the modes
    // (so an unreadable file is refused as on a disk), nothing cached. One
    // thread is FUSE's single-threaded loop, which takes one call at a time.
    std::vector<std::string> fuseArgs = {argv[0], argv[first + 1], "-f", "-o",
                                         "ro,default_permissions,fsname=morvick-fault,attr_timeout=0,entry_timeout=0"};
    if (threads == 1) fuseArgs.push_back("-s");
    else fuseArgs.insert(fuseArgs.end(), {"-o", "max_threads=" + std::to_string(threads)});
    std::vector<char*> fuseArgv;
    for (auto& a : fuseArgs) fuseArgv.push_back(a.data());
    return fuse_main(static_cast<int>(fuseArgv.size()), fuseArgv.data(), &ops, nullptr);
}
