#pragma once
// Millisecond spans as "hh:mm:ss.ff".

#include <cstdint>
#include <string>

namespace morvick {

struct SplitTime {
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    std::int64_t milliseconds = 0;
    bool operator==(const SplitTime&) const = default;
};

// Signed 64-bit arithmetic, divisions truncating toward zero.
SplitTime SplitMilliseconds(std::int64_t ms);

// "01:02:03.45" for 3,723,456 ms. The fraction is hundredths of a second
// (milliseconds div 10), so 45 ms shows as "00:00:00.04"; hour counts of 100
// or more keep all their digits ("123:00:00.00").
std::string TimeText(std::int64_t ms);

}  // namespace morvick
