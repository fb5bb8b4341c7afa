#include <gtest/gtest.h>

#include "text/mask_list.h"
#include "text/point_breaker.h"
#include "text/time_text.h"
#include "text/utf8.h"

namespace morvick {
namespace {

TEST(GroupDigits, GroupsFromTheRightNeverInFront) {
    struct Case { const char* in; const char* out; } cases[] = {
        {"", ""}, {"1", "1"}, {"12", "12"}, {"123", "123"}, {"1234", "1.234"}, {"123456", "123.456"},
        {"1234567", "1.234.567"}, {"-1", "-1"}, {"-12", "-12"}, {"-123", "-.123"}, {"-1234", "-1.234"},
        {"-123456", "-.123.456"}, {"9223372036854775807", "9.223.372.036.854.775.807"},
    };
    for (const auto& c : cases) EXPECT_EQ(GroupDigits(c.in, 3, '.'), c.out) << c.in;
    EXPECT_EQ(GroupDigits("1234567", 2, ','), "1,23,45,67");
    EXPECT_EQ(Grouped(INT64_MIN), "-9.223.372.036.854.775.808");
}

TEST(FitWidth, PadsWithZerosOrKeepsTheFirstCharacters) {
    struct Case { const char* in; int w; const char* out; } cases[] = {
        {"7", 2, "07"}, {"12", 2, "12"}, {"123", 2, "12"}, {"", 2, "00"}, {"-5", 2, "-5"}, {"5", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FitWidth(c.in, c.w), c.out) << c.in << "/" << c.w;
}

TEST(SplitMilliseconds, TruncatesEachUnit) {
    EXPECT_EQ(SplitMilliseconds(0), (SplitTime{0, 0, 0, 0}));
    EXPECT_EQ(SplitMilliseconds(3'723'456), (SplitTime{1, 2, 3, 456}));
    EXPECT_EQ(SplitMilliseconds(59'999), (SplitTime{0, 0, 59, 999}));
    EXPECT_EQ(SplitMilliseconds(2'149'200'000), (SplitTime{597, 0, 0, 0}));
    EXPECT_EQ(SplitMilliseconds(-1'001), (SplitTime{0, 0, -1, -1}));
}

// The fraction is hundredths of a second; a two-digit cut of the millisecond
// count would show 45 ms as half a second.
TEST(TimeText, ShowsHundredthsAndWholeHourCounts) {
    struct Case { std::int64_t ms; const char* out; } cases[] = {
        {0, "00:00:00.00"},          {5, "00:00:00.00"},         {45, "00:00:00.04"},
        {100, "00:00:00.10"},        {450, "00:00:00.45"},       {456, "00:00:00.45"},
        {999, "00:00:00.99"},        {59'999, "00:00:59.99"},    {60'000, "00:01:00.00"},
        {3'723'456, "01:02:03.45"},  {359'999'999, "99:59:59.99"}, {360'000'000, "100:00:00.00"},
        {442'800'000, "123:00:00.00"}, {2'149'200'000, "597:00:00.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeText(c.ms), c.out) << c.ms;
}

TEST(ParseMasks, SplitsOnSpacesAndSemicolons) {
    struct Case { const char* text; std::vector<std::string> masks; } cases[] = {
        {"*.*", {"*.*"}},
        {"*.txt;*.doc", {"*.txt", "*.doc"}},
        {"*.txt *.doc", {"*.txt", "*.doc"}},
        {" ;*.txt ;; *.doc; ", {"*.txt", "*.doc"}},
        {"*", {"*"}},
        {"*.txt;", {"*.txt"}},
        {"", {}},
        {" ; ;; ", {}},
        {"*.txt;*.txt", {"*.txt", "*.txt"}},
        {"A.TXT\t*.b", {"A.TXT\t*.b"}},  // only space and ";" separate
    };
    for (const auto& c : cases) {
        std::vector<std::string> list{"left over"};
        ParseMasks(c.text, list);
        EXPECT_EQ(list, c.masks) << '"' << c.text << '"';
    }
}

TEST(EscapeInvalidUtf8, KeepsValidTextAndEscapesStrayBytes) {
    EXPECT_EQ(escapeInvalidUtf8("plain"), "plain");
    EXPECT_EQ(escapeInvalidUtf8("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(escapeInvalidUtf8("a\xFF" "b"), "a\\xFFb");
    EXPECT_EQ(escapeInvalidUtf8("\xC3"), "\\xC3");                 // cut short
    EXPECT_EQ(escapeInvalidUtf8("\xC0\xAF"), "\\xC0\\xAF");         // overlong
    EXPECT_EQ(escapeInvalidUtf8("\xED\xA0\x80"), "\\xED\\xA0\\x80"); // surrogate
    EXPECT_EQ(escapeInvalidUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

// A name with the byte 0xFF and one that holds the four characters "\xFF"
// must not come out alike: where a backslash can be in a name, it is
// escaped too, in both forms.
TEST(EscapeInvalidUtf8, ABackslashIsEscapedSoThatTheFormReadsBack) {
    const std::string byte = "n\xFF.txt", chars = "n\\xFF.txt";
    if (!kBackslashInNames) {
        EXPECT_EQ(escapeInvalidUtf8("C:\\dir\\f"), "C:\\dir\\f");
        return;
    }
    EXPECT_EQ(escapeInvalidUtf8(byte), "n\\xFF.txt");
    EXPECT_EQ(escapeInvalidUtf8(chars), "n\\\\xFF.txt");
    EXPECT_EQ(printableText(byte), "n\\xFF.txt");
    EXPECT_EQ(printableText(chars), "n\\\\xFF.txt");
    EXPECT_EQ(printableText("a\\nb"), "a\\\\nb");  // not the escape of a line break
    EXPECT_EQ(printableText("back\\slash"), "back\\\\slash");
}

// No name can reach a terminal as a control: ESC, CR and LF are shown as
// escapes, stray bytes as before, and all other text stays as it is.
TEST(PrintableText, EscapesControlCharactersAndStrayBytes) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\nb", "a\\nb"},
        {"x\ry", "x\\ry"},
        {"\t\a\b\f\v", "\\t\\a\\b\\f\\v"},
        {"\x1B[31mred", "\\x1B[31mred"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
        {"c1 \xC2\x9B" "2J", "c1 \\u009B2J"},  // CSI on an 8-bit terminal
        {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},           // the first code point past C1
        {"a\xFF" "b", "a\\xFFb"},
    };
    for (const auto& c : cases) EXPECT_EQ(printableText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace morvick
