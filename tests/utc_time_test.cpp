// Moments as UTC text: the form reports give, and the forms a command line
// may give a start time in.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/utc_time.h"

namespace morvick {
namespace {

// The text always has three fraction digits and a Z; negative counts fall before 1970, so -1 gives
// the last millisecond of 1969.
TEST(UtcTime, MillisecondsGiveIsoTextInUtc) {
    const struct {
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1, "1970-01-01T00:00:00.001Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {951782400000, "2000-02-29T00:00:00.000Z"},     // a leap day of a 400-year
        {1797512995123, "2026-12-17T13:09:55.123Z"},
        {4107542399999, "2100-02-28T23:59:59.999Z"},    // 2100 has no 29 February
        {253402300799999, "9999-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(utcMillisText(c.ms), c.text) << c.ms;
}

// The accepted forms include offsets with or without a colon or minutes, a lowercase t and z, a
// comma as decimal mark, and "@" seconds. The offset is taken off the time, so 14:09:55+01:00
// equals 13:09:55Z, and fraction digits past the third are cut, not rounded: .123456789 and @…1239
// both give 123.
TEST(UtcTime, MomentsParseInEveryGivenForm) {
    const struct {
        const char* text;
        std::int64_t ms;
    } good[] = {
        {"2026-12-17T13:09:55.123Z", 1797512995123},
        {"2026-12-17T13:09:55Z", 1797512995000},
        {"2026-12-17t13:09:55z", 1797512995000},
        {"2026-12-17T13:09Z", 1797512940000},
        {"2026-12-17T14:09:55.123+01:00", 1797512995123},
        {"2026-12-17T14:09:55+0100", 1797512995000},
        {"2026-12-17T14:09:55+01", 1797512995000},
        {"2026-12-17T08:39:55-04:30", 1797512995000},
        {"2026-12-17T13:09:55.1Z", 1797512995100},
        {"2026-12-17T13:09:55,5Z", 1797512995500},
        {"2026-12-17T13:09:55.123456789Z", 1797512995123},
        {"2027-01-01T00:30:00+01:00", 1798759800000},   // the day before in UTC
        {"2000-02-29T00:00:00Z", 951782400000},
        {"@0", 0},
        {"@1797512995", 1797512995000},
        {"@1797512995.5", 1797512995500},
        {"@1797512995.1239", 1797512995123},
    };
    for (const auto& c : good) {
        std::string why;
        // `why` matters only on refusal, where it is printed so that a refused good case shows the
        // reason.
        const std::optional<std::int64_t> ms = parseMoment(c.text, &why);
        ASSERT_TRUE(ms.has_value()) << c.text << ": " << why;
        EXPECT_EQ(*ms, c.ms) << c.text;
    }
    // Every text the reports give reads back as its moment.
    for (std::int64_t ms : {0ll, 951782400000ll, 1797512995123ll, 4107542399999ll}) {
        std::string why;
        // The reported form must parse back to the exact millisecond, fraction included.
        EXPECT_EQ(parseMoment(utcMillisText(ms), &why), ms) << utcMillisText(ms);
    }
}

// Each bad text must yield no value and a reason holding the listed fragment; the fragment is
// matched as a substring, so the full wording may be longer.
TEST(UtcTime, BadMomentsAreRefusedWithTheReason) {
    const struct {
        const char* text;
        const char* why;  // a part of the reason
    } bad[] = {
        {"", "no date"},
        {"2026-12-17T13:09:55", "no offset"},           // whose local time?
        {"2026-12-17 13:09:55Z", "'T'"},
        {"2026-12-17", "'T'"},
        {"2026-13-01T00:00Z", "no such date"},
        {"2026-02-29T00:00Z", "no such date"},
        {"2026-04-31T00:00Z", "no such date"},
        {"2026-12-00T00:00Z", "no such date"},
        {"2026-12-17T24:00Z", "no such time"},
        {"2026-12-17T13:60Z", "no such time"},
        {"2026-12-17T13:09:60Z", "no such time"},
        {"2026-12-17T13:09:55.Z", "point"},
        {"2026-12-17T13:09:55+1", "offset"},
        {"2026-12-17T13:09:55+01:7", "offset"},
        {"2026-12-17T13:09:55+24:00", "no such offset"},
        {"2026-12-17T13:09:55Zjunk", "more after"},
        {"26-12-17T13:09Z", "no date"},
        {"tomorrow", "no date"},
        {"@", "seconds since 1970"},
        {"@-5", "seconds since 1970"},
        {"@12x", "seconds since 1970"},
        {"@1.", "seconds since 1970"},
        {"@999999999999999", "seconds since 1970"},
    };
    for (const auto& c : bad) {
        std::string why;
        EXPECT_FALSE(parseMoment(c.text, &why).has_value()) << c.text;
        // find gives npos when the fragment is absent, which fails the check and prints the whole
        // reason.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
}

}  // namespace
}  // namespace morvick
