#include "display/number_forms.h"

#include <cstdio>

#include "display/run_findings.h"

namespace morvick {

std::string NumberForms::countOf(std::int64_t n) const { return count ? count(n) : std::to_string(n); }

std::string NumberForms::decimalOf(double v, int decimals) const {
    if (decimal) return decimal(v, decimals);
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string NumberForms::msOf(std::uint64_t ns) const {
    return decimal ? decimal(static_cast<double>(ns) / 1e6, 3) : nsAsMs(ns);
}

}  // namespace morvick
