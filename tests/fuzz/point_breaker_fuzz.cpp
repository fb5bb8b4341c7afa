// GroupDigits and FitWidth against plain restatements by position.
// Input: group size byte, separator byte, width byte, then the text.

#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_check.h"
#include "text/point_breaker.h"

namespace {

// A separator after the character at i exactly when a whole number of groups
// follows it and it is not the last character.
std::string referenceGroup(const std::string& s, int n, char sep) {
    if (n < 1) return s;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        const std::size_t after = s.size() - 1 - i;
        if (after > 0 && after % static_cast<std::size_t>(n) == 0) out += sep;
    }
    return out;
}

std::string referenceFit(const std::string& s, int w) {
    if (w <= 0) return "";
    std::string padded = s;
    while (padded.size() < static_cast<std::size_t>(w)) padded.insert(padded.begin(), '0');
    return padded.substr(0, static_cast<std::size_t>(w));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int n = static_cast<int>(data[0] % 12) - 2;  // -2 .. 9
    const char sep = static_cast<char>(data[1]);
    const int w = static_cast<int>(data[2] % 80) - 8;  // -8 .. 71
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    const std::string grouped = morvick::GroupDigits(text, n, sep);
    const std::string wantGrouped = referenceGroup(text, n, sep);
    if (grouped != wantGrouped) morvick::fuzz::mismatch("GroupDigits", grouped, wantGrouped);

    const std::string fitted = morvick::FitWidth(text, w);
    const std::string wantFitted = referenceFit(text, w);
    if (fitted != wantFitted) morvick::fuzz::mismatch("FitWidth", fitted, wantFitted);

    // The grouped decimal text of a number, as the window shows every count.
    if (size >= 11) {
        std::int64_t v = 0;
        for (int i = 3; i < 11; ++i) v = static_cast<std::int64_t>((static_cast<std::uint64_t>(v) << 8) | data[i]);
        const std::string g = morvick::Grouped(v);
        const std::string want = referenceGroup(std::to_string(v), 3, '.');
        if (g != want) morvick::fuzz::mismatch("Grouped", g, want);
    }
    return 0;
}
