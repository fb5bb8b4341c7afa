#pragma once
// Wall-clock instants as reports write them: UTC to the millisecond in
// ISO 8601 ("2026-12-17T13:09:55.123Z"), and back to milliseconds since
// 1970-01-01T00:00:00Z (proleptic Gregorian, no leap seconds), so that
// stamps of different hosts can be compared without any time zone of this
// system's.

#include <cstdint>
#include <string>
#include <string_view>

#include "text/utc_time.h"  // utcMillisText, the way back

namespace morvick {

// Reads "YYYY-MM-DDTHH:MM:SS" with an optional fraction (1 to 9 digits, cut
// to milliseconds) and then "Z" or an offset "+HH:MM"/"-HH:MM". True with
// the instant in `ms`; false, `ms` untouched, for any other text (a field
// out of range, such as month 13 or the 31st of April, included).
bool parseUtcMillis(std::string_view text, std::int64_t& ms);

}  // namespace morvick
