/*
 * Checks option values that the parser takes as plain text: the masks, the named output paths, the
 * reader count and --max-time. Each check returns an empty string when the value is good and
 * otherwise a message naming the option. An out-parameter is set only on success.
 */
#include "cli/usage_checks.h"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "text/mask_list.h"
#include "worker/reader_figures.h"

namespace morvick::cli {

std::string usageProblem(const CliOptions& o, bool filesGiven, bool timelineGiven) {
    std::vector<std::string> masks;
    ParseMasks(o.maskText, masks);
    if (masks.empty()) return "--mask: no pattern given (patterns are separated by spaces or \";\")";
    if (filesGiven && o.filesPath.empty()) return "--files: an empty name names no file";
    if (timelineGiven && o.timelinePath.empty()) return "--timeline: an empty name names no file";
    return {};
}

std::string readersFromText(std::string_view text, int& readers) {
    // Parsed here rather than as an int by the option parser, whose message
    // for "x" or "4.5" would not say what is allowed.
    int n = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, n);
    // from_chars must consume the whole text. "4x" and "4.5" stop early and are refused, and a
    // leading "+" or space is not taken either.
    if (text.empty() || ec != std::errc() || stop != end || n < 1 || n > kMaxReaders)
        return "--threads: '" + std::string(text) + "' is not a number of readers from 1 to " +
               std::to_string(kMaxReaders);
    readers = n;
    return {};
}

std::string durationFromText(std::string_view text, std::int64_t& ms) {
    const std::string why = "--max-time: '" + std::string(text) +
                            "' is not a duration (a number and ms, s, m or h: 90s, 5m, 1.5h)";
    std::size_t digits = 0;
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) ++digits;
    const std::string_view number = text.substr(0, digits), unit = text.substr(digits);
    // There must be at least one digit and at most one point. "1.5" and ".5" pass, while "1.2.3"
    // and "." do not.
    if (number.empty() || number.find('.') != number.rfind('.') || number == ".") return why;
    double scale = 0;
    if (unit.empty() || unit == "s") scale = 1e3;
    else if (unit == "ms") scale = 1;
    else if (unit == "m" || unit == "min") scale = 60e3;
    else if (unit == "h") scale = 3600e3;
    else return why;
    // Digits and one point only: strtod takes no exponent, sign or hex here.
    const double value = std::strtod(std::string(number).c_str(), nullptr) * scale;
    // The negated test also refuses zero and fractions of a millisecond. For example, "1.5h" is
    // 1.5 × 3600000 = 5400000 ms, and "1.9ms" is kept as 1.
    if (!(value >= 1) || value > 30.0 * 24 * 3600e3)
        return "--max-time: '" + std::string(text) + "' is outside 1 ms to 30 days";
    ms = static_cast<std::int64_t>(value);
    return {};
}

}  // namespace morvick::cli
