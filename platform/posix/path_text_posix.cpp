/*
 * Turns a directory's text into an absolute one on POSIX: relative text is appended to the working
 * directory, and the joined text is then normalized with lexicallyNormal.
 */
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "text/path_normal.h"

namespace morvick::platform {

const char kDirSeparator = '/';

std::string absoluteDirectory(const std::string& dir) {
    std::string full;
    if (!dir.empty() && dir.front() == '/') {
        full = dir;
    } else {
        // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles (4096,
        // 8192, ...) until the path fits. Any other failure gives up on the working directory and
        // normalizes the relative text as it stands.
        std::vector<char> buf(4096);
        while (::getcwd(buf.data(), buf.size()) == nullptr) {
            if (errno != ERANGE) return lexicallyNormal(dir, 0, '/', false);
            buf.resize(buf.size() * 2);
        }
        full.assign(buf.data());
        ensureTrailingSeparator(full);
        full += dir;
    }
    return lexicallyNormal(full, 1, '/', false);
}

}  // namespace morvick::platform
