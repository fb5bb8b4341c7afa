/*
 * Reads one strict ISO 8601 stamp into milliseconds since 1970. utcDigits and utcSeparator share a
 * cursor that each moves forward over the fields in turn, utcDaysInMonth bounds the day by month
 * and leap year, and daysFromCivil turns the date into a day count. The parse stops at the first
 * field that fails, and `ms` is written only after every check has passed.
 */
#include "text/utc_millis.h"

#include <cstdio>

namespace morvick {
namespace {

// `count` decimal digits at `at`, advancing it; false when there are fewer.
bool utcDigits(std::string_view t, std::size_t& at, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (at >= t.size() || t[at] < '0' || t[at] > '9') return false;
        // Four digits at most, so the value stays far inside an int.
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

bool parseUtcMillis(std::string_view t, std::int64_t& ms) {
    std::size_t at = 0;
    int y, mo, d, h, mi, s;
    if (!utcDigits(t, at, 4, y) || !utcSeparator(t, at, '-') || !utcDigits(t, at, 2, mo) ||
        !utcSeparator(t, at, '-') || !utcDigits(t, at, 2, d) || !utcSeparator(t, at, 'T') ||
        !utcDigits(t, at, 2, h) || !utcSeparator(t, at, ':') || !utcDigits(t, at, 2, mi) ||
        !utcSeparator(t, at, ':') || !utcDigits(t, at, 2, s))
        return false;
    // Ranges are checked only after all six fields are read: "2026-04-31T00:00:00Z" passes the
    // syntax and fails here, April having 30 days.
    if (mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > utcDaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return false;
    int millis = 0;
    if (at < t.size() && t[at] == '.') {
        ++at;
        int digits = 0;
        for (; at < t.size() && t[at] >= '0' && t[at] <= '9'; ++at, ++digits)
            if (digits < 3) millis = millis * 10 + (t[at] - '0');
        if (digits == 0 || digits > 9) return false;
        // Short fractions are scaled up: ".5" has one digit and becomes 500 ms.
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
    const std::int64_t days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // Offset minutes are subtracted: "1970-01-02T00:00:00+01:00" gives day 1, 1440 - 60 minutes,
    // so 82,800,000 ms.
    ms = ((days * 24 + h) * 60 + mi - offsetMinutes) * 60'000 + static_cast<std::int64_t>(s) * 1000 + millis;
    return true;
}

}  // namespace morvick
