#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/fault_hooks.h"
#include "platform/data_file.h"
#include "platform/file_access.h"

namespace morvick::platform {

FileHandle openForReading(const std::string& path, int* error, std::int64_t* size, std::intptr_t directory,
                          std::size_t nameAt, bool* lookupFailed, std::int64_t* allocated, std::uint64_t* device) {
    if (size) *size = -1;
    if (device) *device = 0;
    if (allocated) *allocated = -1;
    if (lookupFailed) *lookupFailed = false;
    if (FaultHooks* hooks = faultHooks()) {
        if (int e = hooks->openFile(path)) {
            if (error) *error = e;
            return kNoFile;
        }
    }
    // Relative to the listed directory the system looks up one name, not
    // every directory of the path again.
    const int at = directory >= 0 && nameAt < path.size() ? static_cast<int>(directory) : AT_FDCWD;
    const char* name = at == AT_FDCWD ? path.c_str() : path.c_str() + nameAt;
    // O_NONBLOCK: should a FIFO have taken the file's place since the
    // listing, the open must not wait for a writer.
    const int common = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    auto openWith = [&](int flags) {
        do {
            fd = interruptedByHooks(InterruptibleCall::OpenFile) ? -1 : ::openat(at, name, flags);
        } while (fd < 0 && errno == EINTR);
    };
    openWith(common | O_NOATIME);
    // O_NOATIME is allowed only on our own files.
    if (fd < 0 && errno == EPERM) openWith(common);
    if (fd < 0) {
        if (error) *error = errno;
        return kNoFile;
    }
    struct stat st;
    int e = 0;
    if (size && nameAt <= path.size()) {
        if (FaultHooks* hooks = faultHooks())
            e = hooks->statEntry(path.substr(0, nameAt), std::string_view(path).substr(nameAt));
    }
    if (e == 0 && ::fstat(fd, &st) != 0) e = errno;
    if (e != 0) {
        // A refused look-up is the system's failure, not a file of another
        // kind, and is reported as such.
        if (lookupFailed) *lookupFailed = true;
        ::close(fd);
        if (error) *error = e;
        return kNoFile;
    }
    if (!S_ISREG(st.st_mode)) {
        // A device or FIFO in a file's place would block or never end.
        if (error) *error = kNotRegularFile;
        ::close(fd);
        return kNoFile;
    }
    if (size) *size = static_cast<std::int64_t>(st.st_size);
    // st_blocks counts 512-byte units whatever the file system's block size.
    if (allocated) *allocated = static_cast<std::int64_t>(st.st_blocks) * 512;
    if (device) *device = static_cast<std::uint64_t>(st.st_dev);
    if (FaultHooks* hooks = faultHooks()) hooks->fileOpened(path, fd);
    if (error) *error = 0;
    return fd;
}

std::int64_t readFile(FileHandle file, void* buffer, std::uint32_t count, int* error, std::int64_t knownLeft) {
    if (error) *error = 0;
    if (file == kNoFile) {
        if (error) *error = EBADF;
        return -1;
    }
    FaultHooks* hooks = faultHooks();
    std::uint32_t want = count;
    if (hooks) {
        if (int e = hooks->readFile(file, want)) {
            errno = e;
            if (error) *error = e;
            hooks->fileRead(file, -1);
            return -1;
        }
        if (want > count) want = count;
    }
    // The read test takes a read shorter than asked for the end of the file
    // (it stops reading there). read() may return less before the
    // end, where a network or FUSE file system answers in pieces or a signal
    // lands after part of the data came in; stopping there would drop the
    // rest of the file from the figures. So fill the count: a short count
    // means the end of the file, or a failure after part of it came in, which
    // *error tells apart.
    auto* out = static_cast<unsigned char*>(buffer);
    std::int64_t result = 0;
    for (;;) {
        ssize_t n;
        do {
            n = interruptedByHooks(InterruptibleCall::ReadFile) ? -1
                                                                : ::read(static_cast<int>(file), out + result, want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            if (error) *error = errno;
            if (result == 0) result = -1;
            break;
        }
        if (n == 0) break;
        result += n;
        if (result >= count) break;
        if (knownLeft >= 0 && result >= knownLeft) break;  // the end the open saw
        want = count - static_cast<std::uint32_t>(result);
    }
    if (hooks) hooks->fileRead(file, result);
    return result;
}

bool closeFile(FileHandle file, int* error) {
    if (error) *error = 0;
    if (file == kNoFile) return true;
    FaultHooks* hooks = faultHooks();
    const int injected = hooks ? hooks->closeFile(file) : 0;
    // Not retried on EINTR: on Linux the descriptor is released whatever
    // close() returns, and a second close could take another thread's.
    int e = ::close(static_cast<int>(file)) == 0 ? 0 : errno;
    if (injected != 0) e = injected;
    if (error) *error = e;
    return e == 0;
}

bool dropCachedPages(FileHandle file, int* error) {
    int e = EBADF;
    if (file != kNoFile) {
        FaultHooks* hooks = faultHooks();
        e = hooks ? hooks->dropCachedPages(file) : 0;
        // posix_fadvise returns its error rather than setting errno.
        if (e == 0) e = ::posix_fadvise(static_cast<int>(file), 0, 0, POSIX_FADV_DONTNEED);
    }
    if (error) *error = e;
    return e == 0;
}

bool canDropCachedPages() { return true; }

std::optional<DirIdentity> fileIdentity(const std::string& path, std::intptr_t directory, std::size_t nameAt) {
    const int at = directory >= 0 && nameAt < path.size() ? static_cast<int>(directory) : AT_FDCWD;
    const char* name = at == AT_FDCWD ? path.c_str() : path.c_str() + nameAt;
    struct stat st;
    if (::fstatat(at, name, &st, 0) != 0) return std::nullopt;
    return DirIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::int64_t regularFileSize(const std::string& path, std::intptr_t directory, std::size_t nameAt, int* error) {
    *error = 0;
    const int at = directory >= 0 && nameAt < path.size() ? static_cast<int>(directory) : AT_FDCWD;
    const char* name = at == AT_FDCWD ? path.c_str() : path.c_str() + nameAt;
    int e = 0;
    if (FaultHooks* hooks = faultHooks())
        e = hooks->statEntry(path.substr(0, nameAt), std::string_view(path).substr(nameAt));
    struct stat st;
    if (e == 0 && ::fstatat(at, name, &st, 0) != 0) e = errno;
    // As a listing leaves out a name that leads nowhere.
    if (e == ENOENT || e == ENOTDIR || e == ELOOP) return -1;
    if (e != 0) {
        *error = e;
        return -1;
    }
    return S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::string errorText(int error) {
    if (error == kNotRegularFile) return "not a regular file (a FIFO, a device or a folder)";
    if (error == kFileTooLarge) return "larger than what is read of such a file";
    return std::strerror(error);
}

}  // namespace morvick::platform
