#pragma once
// Bringing 64-bit byte counts into a progress bar that takes int values.

#include <climits>
#include <cstdint>

namespace morvick {

struct ScaledBar {
    int maximum = 0;
    int position = 0;
    bool operator==(const ScaledBar&) const = default;
};

// Both values are shifted right by the same amount, the least that brings the
// maximum into int range, so the bar's fill stays in proportion past 2 GiB. A
// negative value counts as 0 and a position past the maximum (a file that grew
// after the survey) as the maximum.
inline ScaledBar scaleForBar(std::int64_t maximum, std::int64_t position) {
    if (maximum < 0) maximum = 0;
    if (position < 0) position = 0;
    if (position > maximum) position = maximum;
    int shift = 0;
    while ((maximum >> shift) > INT_MAX) ++shift;
    return {static_cast<int>(maximum >> shift), static_cast<int>(position >> shift)};
}

}  // namespace morvick
