/*
 * Converts between the program's UTF-8 and the UTF-16 of the wide Windows calls, and readies paths
 * for those calls; each conversion returns an empty string for empty input, for more than INT_MAX
 * units and on failure.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace morvick::platform::windows {

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    // The first call, with no buffer, returns the length needed; the second fills a string of
    // exactly that size.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr,
                          nullptr);
    return utf8;
}

std::wstring toSystemPath(std::string_view utf8) {
    std::wstring wide = toWide(utf8);
    // Below MAX_PATH the path goes as it is, forward slashes included.
    if (wide.size() < MAX_PATH) return wide;
    const auto isSep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const bool device = wide.size() >= 3 && isSep(wide[0]) && isSep(wide[1]) && (wide[2] == L'?' || wide[2] == L'.');
    if (device) return wide;  // a device form is the caller's choice: kept as given
    // The long form is taken literally, so it gets the separators it needs.
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    // Example: "C:/a/b" past MAX_PATH becomes "\\?\C:\a\b".
    if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
    // Example: "\\srv\share\f" becomes "\\?\UNC\srv\share\f", its own two leading separators
    // dropped.
    if (wide.size() >= 3 && wide[0] == L'\\' && wide[1] == L'\\') return L"\\\\?\\UNC\\" + wide.substr(2);
    return wide;  // a relative path: left to the system
}

}  // namespace morvick::platform::windows
