/*
 * Splits a millisecond count into hours, minutes, seconds and milliseconds by truncating division,
 * and prints them through FitWidth as hours:minutes:seconds.hundredths.
 */
#include "text/time_text.h"

#include "text/point_breaker.h"

namespace morvick {

// Each part subtracts every larger part already taken: 3,723,456 gives 1 hour, 2 minutes, 3
// seconds and 456 ms.
SplitTime SplitMilliseconds(std::int64_t v) {
    SplitTime t;
    t.hours = v / 3'600'000;
    t.minutes = (v - t.hours * 3'600'000) / 60'000;
    t.seconds = (v - t.hours * 3'600'000 - t.minutes * 60'000) / 1'000;
    t.milliseconds = v - t.hours * 3'600'000 - t.minutes * 60'000 - t.seconds * 1'000;
    return t;
}

std::string TimeText(std::int64_t ms) {
    const SplitTime t = SplitMilliseconds(ms);
    std::string hours = std::to_string(t.hours);
    if (hours.size() < 2) hours = FitWidth(hours, 2);
    return hours + ":" + FitWidth(std::to_string(t.minutes), 2) + ":" + FitWidth(std::to_string(t.seconds), 2) +
           "." + FitWidth(std::to_string(t.milliseconds / 10), 2);
}

}  // namespace morvick
