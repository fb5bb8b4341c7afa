/*
 * Tests the CSV helpers: csvField quotes one field only when needed, csvRow writes a row, and
 * parseCsv reads the text back into rows, or gives no value when the quoting is broken.
 */
#include <gtest/gtest.h>

#include "text/csv.h"

namespace morvick {
namespace {

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
    // The triggers are a comma, a quote, CR, LF and a leading or trailing space. Inner quotes are
    // doubled: say "hi" becomes "say ""hi""". UTF-8 bytes pass through unchanged.
    struct Case { const char* in; const char* out; } cases[] = {
        {"", ""}, {"plain.txt", "plain.txt"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""}, {" lead", "\" lead\""}, {"trail ", "\"trail \""},
        {"\"", "\"\"\"\""}, {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(csvField(c.in), c.out) << c.in;
}

// Names as awkward as a file system allows come back whole from the rows.
TEST(Csv, AwkwardNamesRoundTrip) {
    const std::vector<std::vector<std::string>> rows = {
        {"path", "size"},
        {"/d/a,b.txt", "1"},
        {"/d/\"quoted\".bin", "2"},
        {"/d/line\nbreak", "3"},
        {"/d/crlf\r\ninside", "4"},
        {"", ""},
        {" spaced ", ",,,"},
    };
    std::string text;
    for (const auto& r : rows) text += csvRow(r);
    const auto back = parseCsv(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, rows);
}

TEST(Csv, ParsesEndingsAndRefusesBrokenQuotes) {
    using Rows = std::vector<std::vector<std::string>>;
    // The last row is read even without a final newline.
    EXPECT_EQ(parseCsv("a,b\nc,d"), (Rows{{"a", "b"}, {"c", "d"}}));
    // A CRLF ending is accepted, and a trailing comma yields an empty last field.
    EXPECT_EQ(parseCsv("a,\r\n"), (Rows{{"a", ""}}));
    EXPECT_EQ(parseCsv(""), Rows{});
    EXPECT_FALSE(parseCsv("\"open,b\n").has_value());
    EXPECT_FALSE(parseCsv("\"a\"b,c\n").has_value());
}

}  // namespace
}  // namespace morvick
