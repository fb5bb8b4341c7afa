// SplitMilliseconds and TimeText for any signed 64-bit span. The split is
// checked by what truncating division means (the parts add back up, each
// lies in its range and carries the sign of the span); the text of a
// non-negative span against printf, hundredths of a second as the fraction
// and every digit of the hours.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "text/point_breaker.h"
#include "text/time_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    std::uint64_t raw;
    std::memcpy(&raw, data, 8);
    std::int64_t v = static_cast<std::int64_t>(raw);
    // Half the inputs folded into a day, where real spans lie.
    if (size > 8 && (data[8] & 1)) v = static_cast<std::int64_t>(raw % 86'400'000u);

    using morvick::fuzz::check;
    const morvick::SplitTime t = morvick::SplitMilliseconds(v);
    check(t.hours == v / 3'600'000, "hours");
    // No overflow: |hours * 3,600,000| <= |v|.
    check(t.hours * 3'600'000 + t.minutes * 60'000 + t.seconds * 1'000 + t.milliseconds == v, "parts add up");
    if (v >= 0) {
        check(t.minutes >= 0 && t.minutes < 60 && t.seconds >= 0 && t.seconds < 60 && t.milliseconds >= 0 &&
                  t.milliseconds < 1000,
              "parts in range");
    } else {
        check(t.hours <= 0 && t.minutes <= 0 && t.minutes > -60 && t.seconds <= 0 && t.seconds > -60 &&
                  t.milliseconds <= 0 && t.milliseconds > -1000,
              "parts in range, negative");
    }

    const std::string text = morvick::TimeText(v);
    if (v >= 0) {
        char want[64];
        std::snprintf(want, sizeof want, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%02" PRId64, t.hours, t.minutes,
                      t.seconds, t.milliseconds / 10);
        if (text != want) morvick::fuzz::mismatch("TimeText", text, want);
    } else {
        // Never shown for a real span; it must only be well formed.
        check(!text.empty() && text.size() < 40 && std::count(text.begin(), text.end(), ':') == 2, "negative text");
    }
    return 0;
}
