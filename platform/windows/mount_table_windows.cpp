// Windows: the drive letters in use. GetLogicalDriveStringsW and
// GetDriveTypeW read the system's own tables; no volume is asked anything.

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "platform/mount_table.h"
#include "platform/windows/wide_text.h"

namespace morvick::platform {
namespace {

// Unknown, fixed and any other drive type fall to "disk".
const char* driveType(const std::wstring& root) {
    switch (::GetDriveTypeW(root.c_str())) {
        case DRIVE_REMOTE: return "network";
        case DRIVE_REMOVABLE: return "removable";
        case DRIVE_CDROM: return "cd";
        case DRIVE_RAMDISK: return "ram";
        default: return "disk";
    }
}

}  // namespace

// No volume of Windows is the kernel's own tree.
bool systemFileSystemDevices(std::vector<std::uint64_t>& out, int* error) {
    // Always succeeds, with an empty list and the error cleared.
    out.clear();
    if (error) *error = 0;
    return true;
}

bool mountOfDirectory(const std::string& dir, MountedVolume& out, std::string* why) {
    // The opened directory's final path names the volume it is on, whatever
    // links and junctions led there.
    const HANDLE h = ::CreateFileW(windows::toWide(dir).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *why = "cannot open it: " + errorText(static_cast<int>(::GetLastError()));
        return false;
    }
    std::wstring path(1024, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    // A path longer than the 1024 characters gives n as the size it needs, terminator included, so
    // the buffer grows to that once and the call repeats.
    if (n >= path.size()) {
        path.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
    }
    // Read before CloseHandle, which could change the thread's last error.
    const DWORD finalError = ::GetLastError();
    ::CloseHandle(h);
    // Zero is failure; a result still as large as the buffer means the second call did not fit
    // either.
    if (n == 0 || n >= path.size()) {
        *why = "cannot tell its volume: " + errorText(static_cast<int>(finalError));
        return false;
    }
    path.resize(n);
    // Two characters over the path leave room for a trailing separator and the terminator.
    std::wstring root(path.size() + 2, L'\0');
    if (!::GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
        *why = "cannot tell its volume: " + errorText(static_cast<int>(::GetLastError()));
        return false;
    }
    // Cut at the terminator, since the buffer is larger than the root it holds.
    root.resize(std::wcslen(root.c_str()));
    // "\\?\C:\" and "\\?\UNC\server\share\" as the system names them.
    std::wstring shown = root;
    // Example: "\\?\UNC\srv\sh\" becomes "\\srv\sh\", and "\\?\C:\" becomes "C:\".
    if (shown.rfind(L"\\\\?\\UNC\\", 0) == 0) shown = L"\\\\" + shown.substr(8);
    else if (shown.rfind(L"\\\\?\\", 0) == 0) shown = shown.substr(4);
    const std::string utf8 = windows::toUtf8(shown);
    out = {utf8, utf8, driveType(shown), {}};
    return true;
}

bool listMountedVolumes(std::vector<MountedVolume>& out, int* error) {
    out.clear();
    std::wstring roots(64, L'\0');
    for (;;) {
        // When the list fits, n counts its characters without the list's final terminator; when it
        // does not, n is the size needed, so the buffer grows and the call repeats.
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
    // Each root ends in its own terminator: "C:\" then "D:\" are read four characters apart, and
    // an empty root ends the walk.
    for (std::size_t at = 0; at < roots.size();) {
        const std::size_t end = roots.find(L'\0', at);
        const std::wstring root = roots.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
        if (root.empty()) break;
        at += root.size() + 1;
        const char* type = driveType(root);
        const std::string utf8 = windows::toUtf8(root);
        out.push_back({utf8, utf8, type, {}});
    }
    return true;
}

}  // namespace morvick::platform
