#pragma once
// UTF-8 checks for names, which are raw bytes and need not be valid text.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvick {

// Length of the valid UTF-8 sequence starting at s[i] (1 to 4), or 0 when the
// byte there does not start one (overlong forms and surrogates included).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i);

// The text with every byte that is not part of valid UTF-8 written as the
// four characters "\xNN"; valid text comes back unchanged.
std::string escapeInvalidUtf8(std::string_view s);

}  // namespace morvick
