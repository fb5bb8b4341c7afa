/*
 * Finds the per-user data directory and reads, appends to and creates files in it, with plain
 * POSIX calls. Each open carries O_NONBLOCK so that a FIFO cannot hold it; once the descriptor is
 * checked (and, for reading or appending, found to be a regular file), the flag is cleared so that
 * later reads and writes wait as on any file. appendLine() and readWholeFile() ask the fault hooks
 * first and return their injected code unchanged. Errors come back as errno values or as
 * kNotRegularFile or kFileTooLarge.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/data_file.h"
#include "platform/fault_hooks.h"

namespace morvick::platform {
namespace {

// Loops until every byte is written, because write may take only part. A write of 0 is reported as
// EIO, since retrying it would never end.
bool writeWhole(int fd, std::string_view data, int* error) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = errno;
            return false;
        }
        if (n == 0) {
            if (error) *error = EIO;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string localDataDirectory(std::string& problem) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is invalid by the base-directory rules and is ignored.
    if (xdg && xdg[0] == '/') {
        std::string dir = xdg;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        return dir;
    }
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        home = pw->pw_dir;
    } else {
        problem = "no home directory (HOME is unset and the user database names none)";
        return {};
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // A home of "/" gives "/.local/share" rather than "//.local/share".
    return (home == "/" ? "" : home) + "/.local/share";
}

// Directories that already exist keep their mode; new ones get 0700, less the umask.
bool makeDirectories(const std::string& directory, int* error) {
    // Each prefix that ends before a separator, then the whole.
    for (std::size_t at = 1; at <= directory.size(); ++at) {
        // For "/a/b", the prefixes tried are "/a" and then "/a/b"; a leading "/" alone is never
        // passed to mkdir.
        if (at < directory.size() && directory[at] != '/') continue;
        const std::string part = directory.substr(0, at);
        if (part.empty() || part.back() == '/') continue;
        if (::mkdir(part.c_str(), 0700) == 0) continue;
        const int cause = errno;
        struct stat st{};
        if (cause == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        // EEXIST on something that is not a directory is reported as ENOTDIR, so the caller is not
        // told the path is fine.
        if (error) *error = cause == EEXIST ? ENOTDIR : cause;
        return false;
    }
    return true;
}

bool appendLine(const std::string& path, std::string_view line, int* error) {
    if (FaultHooks* hooks = faultHooks()) {
        if (const int injected = hooks->appendFile(path)) {
            if (error) *error = injected;
            return false;
        }
    }
    // O_NONBLOCK for the open alone: a FIFO opens at once, to be refused.
    int fd;
    do fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    struct stat st{};
    // Anything other than a regular file is refused with kNotRegularFile; a failed fstat passes
    // its own errno instead.
    const int refused = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? kNotRegularFile : 0;
    const int flags = refused ? 0 : ::fcntl(fd, F_GETFL);
    if (refused || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        if (error) *error = refused ? refused : errno;
        ::close(fd);
        return false;
    }
    std::string text;
    // When the last byte is not a newline, one is added first, so the line starts on its own line:
    // a file holding "abc" gets "\nline\n". If the pread fails, last stays '\n' and nothing is
    // added.
    if (st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') text.push_back('\n');
    }
    text.append(line);
    text.push_back('\n');
    bool ok = writeWhole(fd, text, error);
    // A failed close is reported only when the write succeeded, so the write's error is not
    // overwritten.
    if (::close(fd) != 0 && ok) {
        if (error) *error = errno;
        ok = false;
    }
    return ok;
}

bool isMissingFileError(int error) { return error == ENOENT; }

// text is cleared first, so on failure it holds whatever part was read before the error.
bool readWholeFile(const std::string& path, std::string& text, int* error, std::uint64_t maxBytes) {
    text.clear();
    if (FaultHooks* hooks = faultHooks()) {
        if (const int injected = hooks->openFile(path)) {
            if (error) *error = injected;
            return false;
        }
    }
    // O_NONBLOCK: the open of a FIFO would wait for a writer.
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    struct stat st{};
    const int refused = ::fstat(fd, &st) != 0       ? errno
                        : !S_ISREG(st.st_mode)      ? kNotRegularFile
                        : static_cast<std::uint64_t>(st.st_size) > maxBytes ? kFileTooLarge
                                                                              : 0;
    // A regular file now: its reads may wait as any file's do.
    const int flags = refused ? 0 : ::fcntl(fd, F_GETFL);
    if (refused || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        if (error) *error = refused ? refused : errno;
        ::close(fd);
        return false;
    }
    char buffer[65536];
    for (;;) {
        // A file that grows while it is read stops at the cap all the same.
        if (text.size() > maxBytes) {
            if (error) *error = kFileTooLarge;
            ::close(fd);
            return false;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = errno;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Opening a FIFO that has no reader fails at once with ENXIO, which isNoReaderError() recognises.
// An existing file is truncated.
FileHandle createForWriting(const std::string& path, int* error) {
    // Without O_NONBLOCK the open of a FIFO waits for a reader, for good if
    // none comes. The writes that follow do wait, as on any file.
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = errno;
        return kNoFile;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        if (error) *error = errno;
        ::close(fd);
        return kNoFile;
    }
    return fd;
}

bool isNoReaderError(int error) { return error == ENXIO; }

bool writeAll(FileHandle file, std::string_view data, int* error) {
    return writeWhole(static_cast<int>(file), data, error);
}

bool closeWritten(FileHandle file, int* error) {
    // Not retried on EINTR: the descriptor is released whatever close says.
    if (::close(static_cast<int>(file)) == 0 || errno == EINTR) return true;
    if (error) *error = errno;
    return false;
}

}  // namespace morvick::platform
