#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fault_hooks.h"
#include "platform/file_access.h"

namespace morvick::platform {

FileHandle openForReading(const std::string& path, int* error) {
    if (FaultHooks* hooks = faultHooks()) {
        if (int e = hooks->openFile(path)) {
            if (error) *error = e;
            return kNoFile;
        }
    }
    // O_NONBLOCK: should a FIFO have taken the file's place since the
    // listing, the open must not wait for a writer.
    const int common = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    do {
        fd = ::open(path.c_str(), common | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EPERM) {
        // O_NOATIME is allowed only on our own files.
        do {
            fd = ::open(path.c_str(), common);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        if (error) *error = errno;
        return kNoFile;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A device or FIFO in a file's place would block or never end.
        if (error) *error = EINVAL;
        ::close(fd);
        return kNoFile;
    }
    if (FaultHooks* hooks = faultHooks()) hooks->fileOpened(path, fd);
    if (error) *error = 0;
    return fd;
}

std::int64_t readFile(FileHandle file, void* buffer, std::uint32_t count) {
    if (file == kNoFile) return -1;
    FaultHooks* hooks = faultHooks();
    if (hooks) {
        if (int e = hooks->readFile(file, count)) {
            errno = e;
            hooks->fileRead(file, -1);
            return -1;
        }
    }
    ssize_t n;
    do {
        n = ::read(static_cast<int>(file), buffer, count);
    } while (n < 0 && errno == EINTR);
    const std::int64_t result = n < 0 ? -1 : static_cast<std::int64_t>(n);
    if (hooks) hooks->fileRead(file, result);
    return result;
}

void closeFile(FileHandle file) {
    if (file != kNoFile) ::close(static_cast<int>(file));
}

bool dropCachedPages(FileHandle file) {
    if (file == kNoFile) return false;
    return ::posix_fadvise(static_cast<int>(file), 0, 0, POSIX_FADV_DONTNEED) == 0;
}

bool canDropCachedPages() { return true; }

std::string errorText(int error) { return std::strerror(error); }

}  // namespace morvick::platform
