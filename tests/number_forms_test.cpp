// The one form of the project's own lines: every figure with its unit, a
// point only as a decimal point, times in the unit that suits them. The
// cases sit at the edges where a unit changes, where a rounded text would
// otherwise read "1000 ms" or the thousands would be grouped.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "display/number_forms.h"

namespace morvick::test {
namespace {

TEST(NumberForms, TimesTakeTheUnitThatSuitsThem) {
    const struct {
        std::uint64_t ns;
        const char* text;
    } cases[] = {
        {0, "0.000 ms"},
        {5'000, "0.005 ms"},
        {999'499, "0.999 ms"},
        {999'500, "1.0 ms"},
        {12'340'000, "12.3 ms"},
        {99'949'999, "99.9 ms"},
        {99'950'000, "100 ms"},
        {820'000'000, "820 ms"},
        {999'499'999, "999 ms"},
        {999'500'000, "1.0 s"},
        {5'482'000'000, "5.5 s"},
        {59'949'000'000, "59.9 s"},
        {59'950'000'000, "1 min 0 s"},
        {125'000'000'000, "2 min 5 s"},
        {3'599'400'000'000, "59 min 59 s"},
        {3'599'600'000'000, "1 h 0 min"},
        {11'040'000'000'000, "3 h 4 min"},
        {2'149'200'000'000'000, "597 h 0 min"},
    };
    const NumberForms plain;
    for (const auto& c : cases) EXPECT_EQ(plain.timeOfNs(c.ns), c.text) << c.ns << " ns";
    EXPECT_EQ(plain.timeOfMs(5'482), "5.5 s");
    EXPECT_EQ(plain.timeOfMs(-3), "0.000 ms");
}

TEST(NumberForms, CountsSizesSpeedsAndShares) {
    const NumberForms plain;
    const struct {
        std::string got, want;
    } cases[] = {
        {plain.countOf(6492, "failure", "failures"), "6492 failures"},
        {plain.countOf(1, "failure", "failures"), "1 failure"},
        {plain.countOf(0, "file", "files"), "0 files"},
        {plain.bytesOf(1'506'535'292), "1506535292 b"},
        {plain.speedOf(13'000'000.0), "13.0 MB/s"},
        {plain.speedOf(12'988'000.0), "13.0 MB/s"},
        {plain.speedOf(3'396'800'000.0), "3396.8 MB/s"},
        {plain.speedOf(13'000.0), "0.013 MB/s"},
        {plain.speedOf(949'000.0), "0.949 MB/s"},
        {plain.speedOf(951'000.0), "1.0 MB/s"},
        {plain.speedOf(1'000.0), "0.001 MB/s"},
        {plain.speedOf(210.0), "0.00021 MB/s"},
        {plain.speedOf(0.0), "0.000 MB/s"},
        {plain.speedOf(std::nullopt), "-"},
        {plain.percentOf(0.125), "12.5 %"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A front end's digits (the window's locale) change the digits and their
// marks, never the unit or the choice of it.
TEST(NumberForms, AFrontEndsDigitsKeepTheUnits) {
    NumberForms comma;
    comma.count = [](std::int64_t n) {
        const std::string digits = std::to_string(n);
        std::string s;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) s += '.';
            s += digits[i];
        }
        return s;
    };
    comma.decimal = [](double v, int decimals) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        std::string s = text;
        for (char& c : s)
            if (c == '.') c = ',';
        return s;
    };
    EXPECT_EQ(comma.countOf(6492, "failure", "failures"), "6.492 failures");
    EXPECT_EQ(comma.timeOfNs(5'482'000'000), "5,5 s");
    EXPECT_EQ(comma.timeOfNs(5'000), "0,005 ms");
    EXPECT_EQ(comma.speedOf(12'988'000.0), "13,0 MB/s");
    EXPECT_EQ(comma.timeOfNs(125'000'000'000), "2 min 5 s");
}

}  // namespace
}  // namespace morvick::test
