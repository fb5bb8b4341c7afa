/*
 * POSIX forms of realDirectory, which asks realpath for the resolved path, and isWithinDirectory,
 * which compares two such paths as text.
 */
#include <cerrno>
#include <cstdlib>

#include "platform/real_path.h"

namespace morvick::platform {

bool realDirectory(const std::string& path, std::string& out, int* error) {
    // With a null buffer, realpath allocates its result with malloc, which is why it is released
    // with std::free once copied.
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) {
        if (error) *error = errno;
        return false;
    }
    out = real;
    std::free(real);
    if (error) *error = 0;
    return true;
}

bool isWithinDirectory(const std::string& path, const std::string& dir) {
    if (dir == "/") return !path.empty() && path.front() == '/';
    // The byte after the prefix must be '/' or the end, so "/a/b" lies within "/a" but "/a/bc"
    // does not.
    return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

}  // namespace morvick::platform
