#pragma once
// A slow, plain reading of UTF-8, straight from the table of well-formed byte
// sequences in the Unicode standard (no decoding arithmetic), for checking
// the engine's own.

#include <cstddef>
#include <string_view>

namespace morvick::fuzz {

// Length of the well-formed sequence at s[i], or 0.
inline std::size_t referenceSequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    auto in = [&](std::size_t k, unsigned lo, unsigned hi) { return i + k < s.size() && byte(k) >= lo && byte(k) <= hi; };
    const unsigned b = byte(0);
    if (b <= 0x7F) return 1;
    if (b >= 0xC2 && b <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
    if (b == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (b == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (b == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (b >= 0xF1 && b <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (b == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// One character of a name: a whole well-formed sequence, or a single byte
// that is not part of one.
inline std::size_t referenceCharLength(std::string_view s, std::size_t i) {
    const std::size_t n = referenceSequenceLength(s, i);
    return n ? n : 1;
}

}  // namespace morvick::fuzz
