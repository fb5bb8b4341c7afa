#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/path_text.h"

namespace morvick::platform {

const char kDirSeparator = '/';

std::string absoluteDirectory(const std::string& dir) {
    if (!dir.empty() && dir.front() == '/') return dir;
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return dir;
        buf.resize(buf.size() * 2);
    }
    std::string cwd(buf.data());
    if (dir.empty() || dir == ".") return cwd;
    ensureTrailingSeparator(cwd);
    if (dir.rfind("./", 0) == 0) return cwd + dir.substr(2);
    return cwd + dir;
}

}  // namespace morvick::platform
