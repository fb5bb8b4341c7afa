#pragma once
// How the project's own lines write their numbers: every line of a report,
// of the live line, of stderr and of merge, beside the figures' table (which
// keeps the main window's forms, "1.234.567" and "00:01:02.34"). One rule, so
// that no figure can be misread by a factor of 1,000:
// - a count or a size is plain digits with its unit or noun: "6492 failures",
//   "1506535292 b"; a decimal point is only ever a decimal point;
// - a time is in the unit that suits it: "0.005 ms", "12.3 ms", "820 ms",
//   "5.5 s", "12 min 5 s", "3 h 4 min";
// - a speed is in MB/s (10^6 bytes a second): "13.0 MB/s", "0.013 MB/s",
//   "0.00021 MB/s";
// - a share is in per cent: "12.5 %".
// A front end may give its own digits (the window writes the user's locale,
// whose thousands mark and decimal mark never look alike); the units and
// the choice of unit stay this rule's.

#include <cstdint>
#include <functional>
#include <optional>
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
    // Nanoseconds as milliseconds with three decimals, without a unit, for
    // columns whose heading names it; the plain form is exact to the
    // microsecond (no rounding up of 0.9995 ms).
    std::string msOf(std::uint64_t ns) const;

    // "6492 failures", "1 failure": the count and the noun that fits it.
    std::string countOf(std::int64_t n, const char* one, const char* many) const;
    // "1506535292 b".
    std::string bytesOf(std::int64_t n) const;
    // A span in the unit that suits it (see above); negative spans are "0 ms".
    std::string timeOfNs(std::uint64_t ns) const;
    std::string timeOfMs(std::int64_t ms) const;
    // Bytes a second as MB/s; "-" when unknown.
    std::string speedOf(std::optional<double> bytesPerSecond) const;
    // A share of 0..1 in per cent with one decimal: "12.5 %".
    std::string percentOf(double share) const;
};

}  // namespace morvick
