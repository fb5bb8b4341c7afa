#pragma once
// A line of a text report that fits 79 columns: a heading of 16 columns
// ("Cache share:    ") and text wrapped at its spaces, each line after the
// first under the text of the first.

#include <string>

namespace morvick {

// Ends in a newline. A word longer than a line (a path) stays whole, and
// a number is never parted from the word after it (its unit).
std::string wrappedLine(const std::string& head, const std::string& text);

}  // namespace morvick
