#include <windows.h>

#include <string>

#include "platform/path_text.h"
#include "platform/windows/wide_text.h"

namespace morvick::platform {

const char kDirSeparator = '\\';

// GetFullPathNameW works on the text alone: it resolves "." and "..", turns
// "/" into "\" and takes a drive's own current directory for "D:name", but
// follows no link and asks nothing of the disk.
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
    return windows::toUtf8(full);
}

}  // namespace morvick::platform
