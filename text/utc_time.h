#pragma once
// Moments as UTC text, for reports that hosts compare: milliseconds since
// 1970-01-01T00:00:00Z (leap seconds left out, as system clocks count) to
// and from ISO 8601. Pure arithmetic on the proleptic Gregorian calendar: no
// time zone database, no locale, the same on every system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvick {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, and
// back; any year a 64-bit count of days reaches.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d);
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d);

// "2026-12-17T13:09:55.123Z"; years 0 to 9999 (a moment outside gives the
// nearest end of that range's text, which no clock of a run reaches).
std::string utcMillisText(std::int64_t unixMs);

// A moment as a command line gives it: ISO 8601 with a UTC offset or "Z"
// ("2026-12-17T14:00:00Z", "2026-12-17T15:00:00.250+01:00", seconds and
// their fraction optional, offsets as +HH:MM, +HHMM or +HH), or "@" and
// seconds since 1970 ("@1797512400", "@1797512400.5"). Fractions finer than
// a millisecond are dropped. Empty, with *why saying what is wrong, when the
// text is none of these (a time without an offset is refused: whose local
// time it meant cannot be known on another host).
std::optional<std::int64_t> parseMoment(std::string_view text, std::string* why);

}  // namespace morvick
