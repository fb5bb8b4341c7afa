// The number of readers on the command line: what -j/--threads takes, what
// it refuses, and that a refusal is a usage error that says the range.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_options.h"
#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

// One row of the parameter table: `name` becomes the test's suffix, and a positive `readers` means
// the parse must succeed with that count, while 0 means it must be refused.
struct ThreadsCase {
    const char* name;
    std::vector<std::string> args;  // before the directory
    int readers;                    // what the options hold; 0 for a refusal
};

class CliThreads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(CliThreads, TakenOrRefusedWithTheRange) {
    const ThreadsCase& c = GetParam();
    // The argument list is built as a program receives it: the program name, then the case's
    // arguments, then "." as the directory to run on.
    std::vector<std::string> args{"morvick-cli"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(".");
    std::vector<char*> argv;
    // The pointers point into the strings in `args`, so `args` must not grow or be destroyed while
    // `argv` is in use; the trailing nullptr follows the C convention for argv.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Starting at -1, which is neither expected value, catches a parse that never sets the exit
    // code.
    int code = -1;
    ::testing::internal::CaptureStderr();
    const auto o = cli::parseCli(static_cast<int>(args.size()), argv.data(), code);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // For example, "Default" passes no option and must hold 1 reader, and "Highest" must take 256,
    // the top of the range.
    if (c.readers > 0) {
        ASSERT_TRUE(o) << err;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(o->readers, c.readers);
    } else {
        EXPECT_FALSE(o);
        EXPECT_EQ(code, 2);
        // The message must name the range and the long option even when only -j was given, as in
        // "NotANumber".
        EXPECT_NE(err.find("from 1 to 256"), std::string::npos) << err;
        EXPECT_NE(err.find("--threads"), std::string::npos) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, CliThreads,
    ::testing::Values(ThreadsCase{"Default", {}, 1},
                      ThreadsCase{"Short", {"-j", "4"}, 4},
                      ThreadsCase{"ShortJoined", {"-j8"}, 8},
                      ThreadsCase{"Long", {"--threads", "16"}, 16},
                      ThreadsCase{"LongWithEquals", {"--threads=2"}, 2},
                      ThreadsCase{"Lowest", {"-j", "1"}, 1},
                      ThreadsCase{"Highest", {"--threads", "256"}, 256},
                      ThreadsCase{"Zero", {"-j", "0"}, 0},
                      ThreadsCase{"AboveTheMost", {"--threads", "257"}, 0},
                      ThreadsCase{"Negative", {"--threads=-1"}, 0},
                      ThreadsCase{"NegativeApart", {"-j", "-1"}, 0},
                      ThreadsCase{"NotANumber", {"-j", "x"}, 0},
                      ThreadsCase{"TrailingText", {"-j", "4x"}, 0},
                      ThreadsCase{"Fraction", {"-j", "4.5"}, 0},
                      ThreadsCase{"Empty", {"--threads="}, 0},
                      ThreadsCase{"LeadingSpace", {"-j", " 4"}, 0},
                      ThreadsCase{"Overflow", {"-j", "99999999999"}, 0},
                      ThreadsCase{"Hexadecimal", {"-j", "0x10"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The program itself: the refusal ends it before any run, with exit code 2.
TEST(CliThreads, ProgramRefusesBeforeTheRun) {
    TempTree tree;
    // The directory holds a real file, so the only reason for the empty output checked below is
    // the refusal of -j 0.
    tree.fileOfSize("a.txt", 10);
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--json", "-j", "0", tree.root()});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2);
    // Even with --json, nothing reaches stdout: the refusal comes before any report is written.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("morvick-cli: --threads: '0' is not a number of readers from 1 to 256"), std::string::npos)
        << r.err;
}

// A run with four readers: the count reaches the run and its report, and
// the readers' rows add up to the run's own totals, whatever share each had.
TEST(CliThreads, ReadersRowsAddUpToTheTotals) {
    TempTree tree;
    std::int64_t bytes = 0;
    for (int d = 0; d < 6; ++d)
        for (int f = 0; f < 5; ++f) {
            // For example, d=2 and f=3 give 3000 + 210000 = 213000 bytes. Sizes range from 1000 to
            // 286000, so the readers' shares can differ while their sums must still match.
            const int size = 1000 * (d + 1) + 70'000 * f;
            tree.fileOfSize("d" + std::to_string(d) + "/f" + std::to_string(f) + ".bin", size);
            bytes += size;
        }
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--json", "--quiet", "-j", "4", tree.root()});
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    // The count must show both at the top level and in the method section.
    EXPECT_EQ(j["threads"], 4);
    EXPECT_EQ(j["method"]["readers"], 4);
    EXPECT_EQ(j["processed_files"], 30);
    EXPECT_EQ(j["processed_bytes"], bytes);
    const nlohmann::json& rows = j["per_thread"];
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 4u);
    std::int64_t files = 0, read = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The rows come in reader order, so row i is reader i.
        EXPECT_EQ(rows[i]["reader"], i);
        files += rows[i]["files"].get<std::int64_t>();
        read += rows[i]["bytes"].get<std::int64_t>();
        // A reader that read anything was busy for some time, and its speed
        // is over that time.
        if (rows[i]["bytes"] > 0) {
            ASSERT_GT(rows[i]["busy_ns"], 0);
            // For example, 1,000,000 bytes over 500,000,000 ns gives 2,000,000 bytes per second.
            EXPECT_DOUBLE_EQ(rows[i]["bytes_per_second"].get<double>(),
                             rows[i]["bytes"].get<double>() * 1e9 / rows[i]["busy_ns"].get<double>());
        }
    }
    EXPECT_EQ(files, j["processed_files"].get<std::int64_t>());
    EXPECT_EQ(read, j["processed_bytes"].get<std::int64_t>());
    ASSERT_TRUE(j["all_active"].is_object());
    EXPECT_LE(j["all_active"]["bytes"].get<std::int64_t>(), bytes);

    // The same tree is run again with the long option and the text report; each expected line
    // starts after a newline, so it must begin its own line.
    const ChildOutcome text = runChild({MORVICK_CLI_PATH, "--quiet", "--threads", "4", tree.root()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("\nReaders:        4 at once"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\nAll readers:    4, "), std::string::npos) << text.out;
}

}  // namespace
}  // namespace morvick::test
