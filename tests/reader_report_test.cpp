// What a report says of its readers, from fixture rows: each reader's row
// and speed, the all-active span, the text line, and that one reader's text
// report reads as it did before there were several.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "display/reader_report.h"
#include "display/run_report.h"

namespace morvick {
namespace {

using nlohmann::json;

struct ReadersCase {
    const char* name;
    ReadersFigures readers;
    std::vector<json> speeds;  // each row's bytes_per_second
    json allActiveSpeed;
    const char* line;  // the text report's line, "" for none
};

class ReaderReport : public ::testing::TestWithParam<ReadersCase> {};

TEST_P(ReaderReport, RowsSpanAndLine) {
    const ReadersCase& c = GetParam();
    const json rows = perThreadJson(c.readers.rows);
    ASSERT_EQ(rows.size(), c.readers.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["reader"], i);
        EXPECT_EQ(rows[i]["files"], c.readers.rows[i].files);
        EXPECT_EQ(rows[i]["bytes"], c.readers.rows[i].bytes);
        EXPECT_EQ(rows[i]["busy_ns"], c.readers.rows[i].busyNs);
        EXPECT_EQ(rows[i]["bytes_per_second"], c.speeds[i]) << "reader " << i;
    }
    const json span = allActiveJson(c.readers.allActive);
    EXPECT_EQ(span["known"], c.readers.allActive.known);
    EXPECT_EQ(span["ns"], c.readers.allActive.ns);
    EXPECT_EQ(span["bytes"], c.readers.allActive.bytes);
    EXPECT_EQ(span["bytes_per_second"], c.allActiveSpeed);
    EXPECT_EQ(readersLine(c.readers), c.line);
}

constexpr std::uint64_t kSecond = 1'000'000'000;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderReport,
    ::testing::Values(
        // One reader: its row, and no line of its own in the text.
        ReadersCase{"OneReader", {1, {{3, 150'000, 2 * kSecond}}, {true, 2 * kSecond, 150'000}},
                    {75'000.0}, 75'000.0, ""},
        ReadersCase{"FourEven",
                    {4,
                     {{5, 4'000, kSecond}, {5, 4'000, kSecond}, {5, 4'000, kSecond}, {5, 4'000, kSecond}},
                     {true, kSecond / 2, 8'000}},
                    {4'000.0, 4'000.0, 4'000.0, 4'000.0}, 16'000.0,
                    "All readers:    4, 0.016 MB/s while all had work, the slowest (reader 0) read 25.0 % of the bytes\n"},
        // The slowest is the one with the lowest speed over its busy time,
        // not the one that read the fewest bytes: reader 1 read less, faster.
        ReadersCase{"SlowestBySpeed",
                    {2, {{2, 2'000'000, 2 * kSecond}, {1, 1'000'000, kSecond / 10}}, {true, kSecond / 10, 1'500'000}},
                    {1'000'000.0, 10'000'000.0}, 15'000'000.0,
                    "All readers:    2, 15.0 MB/s while all had work, the slowest (reader 0) read 66.7 % of the bytes\n"},
        // A reader that never got a file: no speed of its own (not a division
        // by nothing), the slowest of all, and no span in which all worked.
        ReadersCase{"OneIdle",
                    {3, {{4, 9'000, kSecond}, {0, 0, 0}, {2, 3'000, kSecond}}, {false, 0, 0}},
                    {9'000.0, nullptr, 3'000.0}, nullptr,
                    "All readers:    3, never all at work at once, the slowest (reader 1) read 0.0 % of the bytes\n"},
        // All started and the span closed at once: known, but no speed.
        ReadersCase{"SpanOfNoTime",
                    {2, {{1, 10, 1'000}, {1, 10, 1'000}}, {true, 0, 0}},
                    {10'000'000.0, 10'000'000.0}, nullptr,
                    "All readers:    2, never all at work at once, the slowest (reader 0) read 50.0 % of the bytes\n"},
        // Nothing read at all: no share to give.
        ReadersCase{"NothingRead", {2, {{0, 0, 0}, {0, 0, 0}}, {false, 0, 0}}, {nullptr, nullptr}, nullptr,
                    "All readers:    2, never all at work at once\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole report: one reader's text holds no word of readers (it reads as
// it always did), several readers' holds the method's line and the readers'
// line; the JSON always has the count, in the method too.
TEST(ReaderReport, InTheWholeReport) {
    for (const int count : {1, 8}) {
        SCOPED_TRACE(count);
        RunResult r;
        r.startDir = "/data";
        r.masks = {"*.*"};
        r.testStarted = true;
        r.method.readSize = 65535;
        r.method.readers = count;
        r.readers.count = count;
        r.readers.rows.assign(static_cast<std::size_t>(count), ReaderFigures{1, 100, kSecond});
        r.readers.allActive = {true, kSecond, 100 * static_cast<std::int64_t>(count)};
        const std::string text = textReport(r);
        const bool several = count > 1;
        EXPECT_EQ(text.find("Readers:        8 at once") != std::string::npos, several) << text;
        EXPECT_EQ(text.find("All readers:    8, ") != std::string::npos, several) << text;
        if (!several) {
            EXPECT_EQ(text.find("eader"), std::string::npos) << text;
        }

        const json j = reportObject(r);
        EXPECT_EQ(j["threads"], count);
        EXPECT_EQ(j["method"]["readers"], count);
        EXPECT_EQ(j["per_thread"].size(), static_cast<std::size_t>(count));
        EXPECT_EQ(j["all_active"]["bytes_per_second"], 100.0 * count);
    }
}

// A run stopped before its test: the text has no readers' line to give.
TEST(ReaderReport, NoLineBeforeTheTest) {
    RunResult r;
    r.readers.count = 4;
    r.readers.rows.assign(4, ReaderFigures{});
    EXPECT_EQ(textReport(r).find("All readers:"), std::string::npos);
}

}  // namespace
}  // namespace morvick
