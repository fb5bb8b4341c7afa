#include <windows.h>

#include <string>

#include "platform/path_text.h"
#include "platform/windows/wide_text.h"
#include "text/path_normal.h"

namespace morvick::platform {
namespace {

bool isSlash(char c) { return c == '\\' || c == '/'; }

// Where the root of a full path ends: "C:\" (3), "\\server\share\" (up to
// the share's separator), or the whole of a "\\?\" or "\\.\" path, which the
// system takes literally and which is left alone.
std::size_t rootLength(const std::string& p) {
    if (p.size() >= 3 && p[1] == ':' && isSlash(p[2])) return 3;
    if (p.size() >= 4 && isSlash(p[0]) && isSlash(p[1]) && (p[2] == '?' || p[2] == '.') && isSlash(p[3]))
        return p.size();
    if (p.size() >= 2 && isSlash(p[0]) && isSlash(p[1])) {
        std::size_t i = 2, parts = 0;
        while (i < p.size() && parts < 2) {
            while (i < p.size() && !isSlash(p[i])) ++i;
            ++parts;
            if (i < p.size()) ++i;  // the separator after the server and after the share
        }
        return i;
    }
    return 0;
}

}  // namespace

const char kDirSeparator = '\\';

// GetFullPathNameW works on the text alone: it resolves "." and "..", turns
// "/" into "\" and takes a drive's own current directory for "D:name", but
// follows no link and asks nothing of the disk. The lexical pass after it
// takes off what it leaves: doubled separators and the one at the end.
std::string absoluteDirectory(const std::string& dir) {
    const std::wstring wide = windows::toWide(dir.empty() ? std::string(".") : dir);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return dir;
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);  // n is then the size needed, the terminator included
    }
    const std::string text = windows::toUtf8(full);
    return lexicallyNormal(text, rootLength(text), '\\', true);
}

}  // namespace morvick::platform
