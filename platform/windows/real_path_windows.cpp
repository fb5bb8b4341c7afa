/*
 * Resolves a directory to the final path the system has for it, links and junctions followed, in
 * drive or UNC form without the "\\?\" prefix, and tests whether a path lies within a directory by
 * case-folded text alone, asking nothing of the disk.
 */
#include <windows.h>

#include <cwctype>
#include <vector>

#include "platform/real_path.h"
#include "platform/windows/wide_text.h"

namespace morvick::platform {
namespace {

// "C:\a" and "c:\A" are one directory on the usual volumes.
std::wstring folded(std::wstring_view s) {
    std::wstring out(s);
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

}  // namespace

bool realDirectory(const std::string& path, std::string& out, int* error) {
    const HANDLE h = CreateFileW(windows::toSystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = static_cast<int>(GetLastError());
        return false;
    }
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
    // Too small a buffer gives n as the size needed; it grows once and the call repeats.
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
    }
    // Read before CloseHandle and only when the call failed.
    const DWORD e = n == 0 ? GetLastError() : 0;
    CloseHandle(h);
    if (n == 0 || n >= buffer.size()) {
        if (error) *error = static_cast<int>(e);
        return false;
    }
    std::wstring_view w(buffer.data(), n);
    if (w.substr(0, 8) == L"\\\\?\\UNC\\") {
        out = "\\\\" + windows::toUtf8(w.substr(8));
    } else if (w.substr(0, 4) == L"\\\\?\\") {
        out = windows::toUtf8(w.substr(4));
    } else {
        out = windows::toUtf8(w);
    }
    // Keeps a drive root whole: "C:\" stays, while "C:\a\" becomes "C:\a".
    if (out.size() > 3 && out.back() == '\\') out.pop_back();
    if (error) *error = 0;
    return true;
}

bool isWithinDirectory(const std::string& path, const std::string& dir) {
    const std::wstring p = folded(windows::toWide(path));
    std::wstring d = folded(windows::toWide(dir));
    if (!d.empty() && d.back() == L'\\') d.pop_back();
    // The match must end at a separator or at the path's end, so "C:\ab" is not within "C:\a";
    // "C:\" folds to "c:" and takes in the whole drive.
    return p.compare(0, d.size(), d) == 0 && (p.size() == d.size() || p[d.size()] == L'\\');
}

}  // namespace morvick::platform
