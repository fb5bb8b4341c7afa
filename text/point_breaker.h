#pragma once
// Digit grouping and width fitting for the figures' text forms.

#include <cstdint>
#include <string>
#include <string_view>

namespace morvick {

// Puts sep between groups of n characters counted from the right, never in
// front: "1234567" gives "1.234.567". A minus sign counts as a character, so
// "-123456" gives "-.123.456". n < 1 leaves the text as it is.
std::string GroupDigits(std::string_view text, int n, char sep);

// The first w characters of text, or text with "0"s put in front up to w:
// "7" gives "07", "123" gives "12".
std::string FitWidth(std::string_view text, int w);

// GroupDigits of the decimal text of value, with group 3 and ".", the form of
// every count the window shows.
std::string Grouped(std::int64_t value);

}  // namespace morvick
