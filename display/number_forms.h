#pragma once
// How a text report writes its numbers. The command line keeps plain forms
// ("1506535292", "3396.8"), which scripts read; a front end may give its
// own (the window writes the user's locale), so that the thousands mark and
// the decimal mark never look alike.

#include <cstdint>
#include <functional>
#include <string>

namespace morvick {

struct NumberForms {
    // A count or a size. Empty: the plain digits.
    std::function<std::string(std::int64_t)> count;
    // A value in fixed point with `decimals` digits after the mark, never an
    // exponent. Empty: printf's "%.*f".
    std::function<std::string(double, int decimals)> decimal;

    std::string countOf(std::int64_t n) const;
    std::string decimalOf(double v, int decimals) const;
    // Nanoseconds as milliseconds with three decimals; the plain form is
    // exact to the microsecond (no rounding up of 0.9995 ms).
    std::string msOf(std::uint64_t ns) const;
};

}  // namespace morvick
