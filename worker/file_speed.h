#pragma once
// A file's speed in bytes per millisecond, from its time in microseconds.

#include <cstdint>
#include <limits>

namespace morvick {

// bytes * 1000 / us, truncated, without overflow for any 64-bit byte count;
// 0 for us == 0 (no speed can be told) and for bytes <= 0. Saturates at the
// int64 maximum.
inline std::int64_t bytesPerMs(std::int64_t bytes, std::uint64_t us) {
    if (us == 0 || bytes <= 0) return 0;
    const auto b = static_cast<std::uint64_t>(bytes);
    const std::uint64_t whole = b / us;
    const std::uint64_t rest = b % us;  // < us
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (whole > kMax / 1000u) return std::numeric_limits<std::int64_t>::max();
    // rest * 1000 may overflow only for us above 1.8e16 (over 500 years).
    const std::uint64_t part = rest < std::numeric_limits<std::uint64_t>::max() / 1000u
                                   ? rest * 1000u / us
                                   : static_cast<std::uint64_t>(static_cast<long double>(rest) * 1000.0L /
                                                                static_cast<long double>(us));
    const std::uint64_t v = whole * 1000u + part;
    return v > kMax ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(v);
}

}  // namespace morvick
