/*
 * Gives the host's DNS name and a time as local ISO 8601 text with its offset from UTC, both in
 * UTF-8; each returns an empty string when its system call fails.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/host_info.h"
#include "platform/windows/wide_text.h"

namespace morvick::platform {

std::string hostName() {
    wchar_t name[256];
    DWORD n = 256;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &n)) return {};
    return windows::toUtf8(std::wstring_view(name, n));
}

std::string localTimeText(std::time_t t) {
    std::tm local{};
    if (::localtime_s(&local, &t) != 0) return {};
    // The local clock's fields read as UTC, less the moment: the offset.
    std::tm copy = local;
    // At UTC+2, 14:00 local read as UTC lands 7200 seconds after t, so the text ends "+02:00".
    const long offset = static_cast<long>(::_mkgmtime(&copy) - t);
    const long minutes = std::labs(offset) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text;
}

}  // namespace morvick::platform
