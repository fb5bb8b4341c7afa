// Windows: the drive letters in use. GetLogicalDriveStringsW and
// GetDriveTypeW read the system's own tables; no volume is asked anything.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/mount_table.h"
#include "platform/windows/wide_text.h"

namespace morvick::platform {

bool listMountedVolumes(std::vector<MountedVolume>& out, int* error) {
    out.clear();
    std::wstring roots(64, L'\0');
    for (;;) {
        const DWORD n = ::GetLogicalDriveStringsW(static_cast<DWORD>(roots.size()), roots.data());
        if (n == 0) {
            if (error) *error = static_cast<int>(::GetLastError());
            return false;
        }
        if (n < roots.size()) {
            roots.resize(n);
            break;
        }
        roots.resize(n + 1);
    }
    for (std::size_t at = 0; at < roots.size();) {
        const std::size_t end = roots.find(L'\0', at);
        const std::wstring root = roots.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
        if (root.empty()) break;
        at += root.size() + 1;
        const char* type = "disk";
        switch (::GetDriveTypeW(root.c_str())) {
            case DRIVE_REMOTE: type = "network"; break;
            case DRIVE_REMOVABLE: type = "removable"; break;
            case DRIVE_CDROM: type = "cd"; break;
            case DRIVE_RAMDISK: type = "ram"; break;
            default: break;
        }
        const std::string utf8 = windows::toUtf8(root);
        out.push_back({utf8, utf8, type, {}});
    }
    return true;
}

}  // namespace morvick::platform
