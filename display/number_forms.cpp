/*
 * Turns numbers into report text. Every form goes through countOf, decimalOf or msOf, which use
 * the front end's count and decimal functions when set, and plain digits or printf otherwise. A
 * locale therefore changes the digits but never the units or the thresholds. timeOfNs picks the
 * unit by where the rounded text would land, and speedOf picks the decimals by magnitude.
 */
#include "display/number_forms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/run_findings.h"

namespace morvick {

std::string NumberForms::countOf(std::int64_t n) const { return count ? count(n) : std::to_string(n); }

std::string NumberForms::decimalOf(double v, int decimals) const {
    if (decimal) return decimal(v, decimals);
    // %f writes every integer digit, over 300 for the largest doubles, so the buffer is sized past
    // that; snprintf truncates rather than overruns.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string NumberForms::msOf(std::uint64_t ns) const {
    return decimal ? decimal(static_cast<double>(ns) / 1e6, 3) : nsAsMs(ns);
}

std::string NumberForms::countOf(std::int64_t n, const char* one, const char* many) const {
    return countOf(n) + " " + (n == 1 ? one : many);
}

std::string NumberForms::bytesOf(std::int64_t n) const { return countOf(n) + " b"; }

std::string NumberForms::timeOfNs(std::uint64_t ns) const {
    // Each unit is chosen by where its rounded text would land, so that
    // 999.7 ms reads "1.0 s" and never "1000 ms".
    const double v = static_cast<double>(ns);
    if (v < 999'500) return msOf(ns) + " ms";
    // From 99.95 ms, one decimal would read "100.0 ms", so no decimals are used; 999.5 ms and up
    // would read "1000 ms", so seconds take over.
    if (v < 99'950'000) return decimalOf(v / 1e6, 1) + " ms";
    if (v < 999'500'000) return decimalOf(v / 1e6, 0) + " ms";
    // At 59.95 s one decimal would read "60.0 s", so minutes and seconds take over instead.
    if (v < 59'950'000'000.0) return decimalOf(v / 1e9, 1) + " s";
    const auto seconds = static_cast<std::int64_t>(std::llround(v / 1e9));
    if (seconds < 3600) return countOf(seconds / 60) + " min " + countOf(seconds % 60) + " s";
    // Adding 30 rounds to the nearest minute: 3,629 s gives 60 minutes ("1 h 0 min"), and 3,630 s
    // gives 61 ("1 h 1 min").
    const std::int64_t minutes = (seconds + 30) / 60;
    return countOf(minutes / 60) + " h " + countOf(minutes % 60) + " min";
}

std::string NumberForms::timeOfMs(std::int64_t ms) const {
    // Zero and negative spans are passed as 0 ns.
    return timeOfNs(ms > 0 ? static_cast<std::uint64_t>(ms) * 1'000'000u : 0);
}

std::string NumberForms::speedOf(std::optional<double> bytesPerSecond) const {
    if (!bytesPerSecond || !std::isfinite(*bytesPerSecond)) return "-";
    const double mb = *bytesPerSecond / 1e6;
    if (mb >= 0.95 || mb <= -0.95) return decimalOf(mb, 1) + " MB/s";
    // Slow shares keep digits that say something: three decimals, and
    // under 1 kB/s two significant digits ("0.00021 MB/s"), never "0.000".
    const double size = std::fabs(mb);
    int decimals = 3;
    if (size > 0 && size < 0.0009995)
        decimals = std::min(12, 1 - static_cast<int>(std::floor(std::log10(size))));
    return decimalOf(mb, decimals) + " MB/s";
}

std::string NumberForms::percentOf(double share) const { return decimalOf(share * 100, 1) + " %"; }

}  // namespace morvick
