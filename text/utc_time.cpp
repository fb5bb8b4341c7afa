/*
 * Converts between milliseconds since 1970 and UTC text of the proleptic Gregorian calendar.
 * daysFromCivil and civilFromDays map dates to day counts and back; utcMillisText splits a count
 * into a day and a time of day and prints both. parseMoment reads ISO 8601 through Cursor, whose
 * methods move one position forward field by field, or hands text starting with "@" to
 * epochSeconds. Each parser's failures write their reason through `why`, which must point to a
 * string.
 */
#include "text/utc_time.h"

#include <cstdio>

namespace morvick {
namespace {

constexpr std::int64_t kMsPerDay = 86400000;

bool leapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysIn(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// A reader of fixed-width decimal fields.
struct Cursor {
    std::string_view s;
    std::size_t at = 0;
    bool digits(std::size_t n, unsigned& value) {
        // Too few characters left fails before any is read; a non-digit fails with `at` unmoved,
        // since it advances only after all n are read.
        if (s.size() - at < n) return false;
        value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = s[at + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        at += n;
        return true;
    }
    bool take(char c) {
        if (at < s.size() && s[at] == c) return ++at, true;
        return false;
    }
    bool done() const { return at == s.size(); }
    char peek() const { return at < s.size() ? s[at] : '\0'; }
    // '.' or ',' and at least one digit: the fraction's milliseconds.
    bool fraction(std::int64_t& ms) {
        ms = 0;
        // No separator is no fraction and succeeds with 0 ms; a separator with no digit after it
        // fails.
        if (!take('.') && !take(',')) return true;
        std::size_t n = 0;
        for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++n)
            if (n < 3) ms = ms * 10 + (s[at] - '0');
        for (std::size_t k = n; k < 3; ++k) ms *= 10;
        return n > 0;
    }
};

std::optional<std::int64_t> epochSeconds(std::string_view text, std::string* why) {
    // Starts at 1, past the "@" that parseMoment has already seen.
    Cursor c{text, 1};
    std::int64_t seconds = 0;
    std::size_t n = 0;
    for (; c.at < text.size() && text[c.at] >= '0' && text[c.at] <= '9'; ++c.at, ++n) {
        // Past year 9999 long before it overflows.
        if (n >= 12) break;
        seconds = seconds * 10 + (text[c.at] - '0');
    }
    std::int64_t ms = 0;
    // Twelve digits or more are refused; "@1797512400.5" reads 1797512400 seconds and 500 ms,
    // which gives 1797512400500.
    if (n == 0 || n >= 12 || !c.fraction(ms) || !c.done()) {
        *why = "'" + std::string(text) + "' is no count of seconds since 1970 (\"@1797512400\" or \"@1797512400.5\")";
        return std::nullopt;
    }
    return seconds * 1000 + ms;
}

}  // namespace

// H. Hinnant's civil algorithms.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February fall in the year before and a leap day
    // comes last.
    y -= m <= 2;
    // Subtracting 399 first makes the truncating division round down for negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days make 400 years; subtracting 719468 makes 1970-01-01 day 0 (day 135080 of era 4).
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}


std::string utcMillisText(std::int64_t unixMs) {
    constexpr std::int64_t kFirst = -62167219200000;   // 0000-01-01T00:00:00.000Z
    constexpr std::int64_t kLast = 253402300799999;    // 9999-12-31T23:59:59.999Z
    // The clamp keeps the year within four digits, so the text keeps its fixed width.
    if (unixMs < kFirst) unixMs = kFirst;
    if (unixMs > kLast) unixMs = kLast;
    std::int64_t days = unixMs / kMsPerDay;
    std::int64_t inDay = unixMs % kMsPerDay;
    // Division truncates toward zero: -1 ms gives days 0 and inDay -1, corrected to day -1 at
    // 86,399,999 ms, which is 1969-12-31T23:59:59.999Z.
    if (inDay < 0) inDay += kMsPerDay, --days;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(y), m, d,
                  static_cast<int>(inDay / 3600000), static_cast<int>(inDay / 60000 % 60),
                  static_cast<int>(inDay / 1000 % 60), static_cast<int>(inDay % 1000));
    return text;
}

std::optional<std::int64_t> parseMoment(std::string_view text, std::string* why) {
    if (!text.empty() && text[0] == '@') return epochSeconds(text, why);
    const auto bad = [&](const char* what) -> std::optional<std::int64_t> {
        *why = "'" + std::string(text) + "': " + what +
               " (give ISO 8601 with an offset, as 2026-12-17T14:00:00Z or 2026-12-17T15:00:00+01:00, or "
               "@SECONDS since 1970)";
        return std::nullopt;
    };
    Cursor c{text};
    // Only second starts at 0, so a time without seconds counts as ":00"; the others are read
    // before any use.
    unsigned year, month, day, hour, minute, second = 0;
    if (!c.digits(4, year) || !c.take('-') || !c.digits(2, month) || !c.take('-') || !c.digits(2, day))
        return bad("no date YYYY-MM-DD");
    if (!c.take('T') && !c.take('t')) return bad("no 'T' and time after the date");
    if (!c.digits(2, hour) || !c.take(':') || !c.digits(2, minute)) return bad("no time HH:MM");
    std::int64_t ms = 0;
    if (c.take(':')) {
        if (!c.digits(2, second)) return bad("no seconds after the minutes' ':'");
        if (!c.fraction(ms)) return bad("no digits after the seconds' point");
    }
    // Ranges are checked after the syntax, so malformed text gets the syntax message first.
    if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return bad("no such date");
    if (hour > 23 || minute > 59 || second > 59) return bad("no such time of day");
    std::int64_t offsetMinutes = 0;
    if (c.take('Z') || c.take('z')) {
    } else if (c.peek() == '+' || c.peek() == '-') {
        const bool east = c.peek() == '+';
        ++c.at;
        unsigned oh, om = 0;
        if (!c.digits(2, oh)) return bad("no hours in the offset");
        // After the offset's hours the text may end (+HH) or give two minute digits, with or
        // without ':' before them: "+0130" and "+01:30" both make 90 minutes.
        if (!c.done() && !(c.take(':') ? c.digits(2, om) : c.digits(2, om))) return bad("no minutes in the offset");
        if (oh > 23 || om > 59) return bad("no such offset");
        offsetMinutes = (east ? 1 : -1) * static_cast<std::int64_t>(oh * 60 + om);
    } else {
        return bad(c.done() ? "no offset or 'Z' (whose local time is meant cannot be told)" : "no offset or 'Z'");
    }
    if (!c.done()) return bad("more after the offset");
    const std::int64_t days = daysFromCivil(year, month, day);
    // The offset is subtracted: "1970-01-01T00:00:00.250-00:30" gives 250 + 30 × 60,000 =
    // 1,800,250 ms.
    return days * kMsPerDay + ((hour * 60 + minute) * 60 + second) * 1000 + ms - offsetMinutes * 60000;
}

}  // namespace morvick
