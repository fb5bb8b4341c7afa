#include "text/utc_millis.h"

#include <cstdio>

namespace morvick {
namespace {

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
std::int64_t utcDaysOfDate(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void utcDateOfDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// `count` decimal digits at `at`, advancing it; false when there are fewer.
bool utcDigits(std::string_view t, std::size_t& at, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= t.size() || t[at] < '0' || t[at] > '9') return false;
        value = value * 10 + (t[at] - '0');
    }
    return true;
}

bool utcSeparator(std::string_view t, std::size_t& at, char c) {
    if (at >= t.size() || t[at] != c) return false;
    ++at;
    return true;
}

unsigned utcDaysInMonth(int y, int m) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

std::string utcMillisText(std::int64_t ms) {
    std::int64_t days = ms / 86'400'000, rest = ms % 86'400'000;
    if (rest < 0) {
        rest += 86'400'000;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    utcDateOfDays(days, y, m, d);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ", static_cast<long long>(y), m, d,
                  static_cast<unsigned>(rest / 3'600'000), static_cast<unsigned>(rest / 60'000 % 60),
                  static_cast<unsigned>(rest / 1000 % 60), static_cast<unsigned>(rest % 1000));
    return text;
}

bool parseUtcMillis(std::string_view t, std::int64_t& ms) {
    std::size_t at = 0;
    int y, mo, d, h, mi, s;
    if (!utcDigits(t, at, 4, y) || !utcSeparator(t, at, '-') || !utcDigits(t, at, 2, mo) ||
        !utcSeparator(t, at, '-') || !utcDigits(t, at, 2, d) || !utcSeparator(t, at, 'T') ||
        !utcDigits(t, at, 2, h) || !utcSeparator(t, at, ':') || !utcDigits(t, at, 2, mi) ||
        !utcSeparator(t, at, ':') || !utcDigits(t, at, 2, s))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > utcDaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return false;
    int millis = 0;
    if (at < t.size() && t[at] == '.') {
        ++at;
        int digits = 0;
        for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, ++digits)
            if (digits < 3) millis = millis * 10 + (t[at] - '0');
        if (digits == 0 || digits > 9) return false;
        for (int i = digits; i < 3; ++i) millis *= 10;
    }
    std::int64_t offsetMinutes = 0;
    if (at < t.size() && t[at] == 'Z') {
        ++at;
    } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
        const int sign = t[at] == '-' ? -1 : 1;
        ++at;
        int oh, om;
        if (!utcDigits(t, at, 2, oh) || !utcSeparator(t, at, ':') || !utcDigits(t, at, 2, om) || oh > 23 || om > 59)
            return false;
        offsetMinutes = sign * (oh * 60 + om);
    } else {
        return false;
    }
    if (at != t.size()) return false;
    const std::int64_t days = utcDaysOfDate(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    ms = ((days * 24 + h) * 60 + mi - offsetMinutes) * 60'000 + static_cast<std::int64_t>(s) * 1000 + millis;
    return true;
}

}  // namespace morvick
