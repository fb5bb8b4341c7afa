/*
 * Gives the host's name, or empty text when the system refuses it, and a moment as local ISO 8601
 * text with its offset from UTC.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/host_info.h"

namespace morvick::platform {

std::string hostName() {
    char name[256] = {};
    // The name is limited to one byte less than the zeroed buffer, so a truncated name still ends
    // in a zero.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string localTimeText(std::time_t t) {
    std::tm local{};
    if (!::localtime_r(&t, &local)) return {};
    char text[64];
    const long offset = local.tm_gmtoff;  // seconds east of UTC
    // For example, an offset of -19800 seconds gives 330 minutes, written as -05:30.
    const long minutes = std::labs(offset) / 60;
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text;
}

}  // namespace morvick::platform
