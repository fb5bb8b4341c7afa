/*
 * Text forms of counts: digit groups from the right, and zero-padding or cutting to a width.
 */
#include "text/point_breaker.h"

namespace morvick {

std::string GroupDigits(std::string_view text, int n, char sep) {
    // Text of n characters or fewer needs no separator.
    if (n < 1 || text.size() <= static_cast<std::size_t>(n)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / static_cast<std::size_t>(n));
    int placed = 0;
    // Builds the result backwards from the last character, then reverses it.
    for (std::size_t i = text.size(); i-- > 0;) {
        out.push_back(text[i]);
        if (++placed == n) {
            placed = 0;
            // i > 0 keeps a separator off the front: "123456" gives "123.456", not ".123.456".
            if (i > 0) out.push_back(sep);
        }
    }
    return std::string(out.rbegin(), out.rend());
}

std::string FitWidth(std::string_view text, int w) {
    if (w <= 0) return std::string();
    const auto width = static_cast<std::size_t>(w);
    if (text.size() >= width) return std::string(text.substr(0, width));
    // Pads on the left only; longer text was cut from the right above.
    return std::string(width - text.size(), '0') + std::string(text);
}

std::string Grouped(std::int64_t value) { return GroupDigits(std::to_string(value), 3, '.'); }

}  // namespace morvick
