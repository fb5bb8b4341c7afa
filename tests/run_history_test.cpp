// The history file: what survives damage, and what appending must never do.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "display/run_history.h"
#include "platform/fault_hooks.h"
#include "platform/file_access.h"
#include "support/temp_tree.h"

namespace morvick {
namespace {

// Reads the file back as raw bytes, so a test can compare exactly what an append or a failed read
// left on disk, line endings included.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds a small run object for appending; appendHistory adds finished_at to it, as the append
// test reads back.
nlohmann::json run(const std::string& dir, std::int64_t files) {
    return {{"start_dir", dir}, {"processed_files", files}, {"masks", {"*.*"}}};
}

TEST(RunHistory, DamagedLinesAreSkippedAndEachIsNamed) {
    test::TempTree tree;
    const std::string path = tree.file("history.jsonl",
                                       "{\"start_dir\":\"/a\",\"processed_files\":1}\n"
                                       "{\"start_dir\":\"/b\",\"proc\n"              // torn mid-line
                                       "\n"                                           // blank: no problem
                                       "[1,2]\n"                                      // JSON, but no run
                                       "{\"start_dir\":\"/c\",\"processed_files\":3}\r\n"
                                       "{\"start_dir\":\"/d\"");                      // last line torn
    // Line numbers count every line in the file, the blank one too, which is why the CRLF line is
    // 5 and not 4.
    const HistoryRead h = readHistory(path);
    ASSERT_EQ(h.runs.size(), 2u);
    EXPECT_EQ(h.runs[0].line, 1u);
    EXPECT_EQ(h.runs[0].run["start_dir"], "/a");
    EXPECT_EQ(h.runs[1].line, 5u);
    EXPECT_EQ(h.runs[1].run["processed_files"], 3);
    // Each problem names the file's path and its line; the torn line says parse error and the
    // array line says array.
    ASSERT_EQ(h.problems.size(), 3u);
    const char* lines[] = {"line 2: ", "line 4: ", "line 6: "};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(h.problems[i].find(path), std::string::npos) << h.problems[i];
        EXPECT_NE(h.problems[i].find(lines[i]), std::string::npos) << h.problems[i];
    }
    EXPECT_NE(h.problems[0].find("parse error"), std::string::npos) << h.problems[0];
    EXPECT_NE(h.problems[1].find("array"), std::string::npos) << h.problems[1];
}

// Every way a line can fail to parse is a skipped line with its number:
// a number no double holds throws out_of_range, not parse_error, and once
// aborted any program that read the history (the window's View > History).
TEST(RunHistory, ALineThatFailsToParseInAnyWayIsSkippedAndNamed) {
    test::TempTree tree;
    const std::string path = tree.file("history.jsonl",
                                       "{\"a\": 1e400}\n"
                                       "{\"start_dir\":\"/a\",\"processed_files\":1}\n"
                                       "{\"masks\": " + std::string(100000, '[') + std::string(100000, ']') + "}\n"
                                       "{\"start_dir\":\"/b\",\"processed_files\":-1e999}\n");
    const HistoryRead h = readHistory(path);
    ASSERT_EQ(h.runs.size(), 1u);
    EXPECT_EQ(h.runs[0].line, 2u);
    ASSERT_EQ(h.problems.size(), 3u);
    // problemLines lists the skipped lines in file order, one for each entry of problems.
    EXPECT_EQ(h.problemLines, (std::vector<std::size_t>{1, 3, 4}));
    EXPECT_NE(h.problems[0].find("line 1: [json.exception.out_of_range"), std::string::npos) << h.problems[0];
    EXPECT_NE(h.problems[1].find("line 3: arrays or objects nested deeper than 64 levels; skipped"), std::string::npos)
        << h.problems[1];
    EXPECT_NE(h.problems[2].find("line 4: "), std::string::npos) << h.problems[2];
}

TEST(RunHistory, AHistoryPastTheCapIsOneProblemThatSaysTheCap) {
    test::TempTree tree;
    // A sparse file one byte past kMaxHistoryBytes takes no real disk space, yet it is refused
    // whole: one problem and no runs.
    const std::string path = tree.sparseFile("history.jsonl", static_cast<std::int64_t>(kMaxHistoryBytes) + 1);
    const HistoryRead h = readHistory(path);
    EXPECT_TRUE(h.runs.empty());
    ASSERT_EQ(h.problems.size(), 1u);
    EXPECT_NE(h.problems[0].find("larger than the 256 MiB that is read of it"), std::string::npos) << h.problems[0];
}

TEST(RunHistory, AFileNotMadeYetHoldsNoRunsAndNoProblem) {
    test::TempTree tree;
    // Neither the folder nor the file exists, which means no history yet rather than an error.
    const HistoryRead h = readHistory(tree.path("none/history.jsonl"));
    EXPECT_TRUE(h.runs.empty());
    EXPECT_TRUE(h.problems.empty());
}

TEST(RunHistory, AFileThatCannotBeReadIsOneProblemWithPathAndCause) {
    test::TempTree tree;
    const std::string path = tree.file("history.jsonl", "{\"start_dir\":\"/a\"}\n");
    // The hook fails only the open of this one path, with code 13, and lets every other open
    // through.
    struct Refuse : platform::FaultHooks {
        std::string path;
        int openFile(const std::string& p) override { return p == path ? 13 : 0; }
    } hooks;
    hooks.path = path;
    platform::installFaultHooks(&hooks);
    const HistoryRead h = readHistory(path);
    // The hooks are removed before any check, so a failed assertion cannot leave them installed
    // for later tests.
    platform::installFaultHooks(nullptr);
    EXPECT_TRUE(h.runs.empty());
    ASSERT_EQ(h.problems.size(), 1u);
    EXPECT_NE(h.problems[0].find(path), std::string::npos) << h.problems[0];
    // The problem carries the platform's text for the code, not the bare number.
    EXPECT_NE(h.problems[0].find(platform::errorText(13)), std::string::npos) << h.problems[0];
    EXPECT_EQ(contents(path), "{\"start_dir\":\"/a\"}\n");  // reading leaves it alone
}

TEST(RunHistory, AppendMakesTheFoldersAndEveryAppendKeepsWhatWasThere) {
    test::TempTree tree;
    // None of these folders exist yet, so appendHistory must create them.
    const std::string path = tree.path("data/Tolvane/Morvick/history.jsonl");
    // A fixed time makes finished_at predictable. The second append comes 61 seconds later, so its
    // time reads one minute and one second on.
    const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1797427126));
    // An empty string from appendHistory means success; anything else is the error text.
    ASSERT_EQ(appendHistory(path, run("/first", 1), t), "");
    // The comma, newline and quotes in start_dir must be escaped so the record stays on a single
    // line, which the line number 2 below confirms.
    ASSERT_EQ(appendHistory(path, run("/second,\n\"odd\"", 2), t + std::chrono::seconds(61)), "");
    const HistoryRead h = readHistory(path);
    EXPECT_TRUE(h.problems.empty());
    ASSERT_EQ(h.runs.size(), 2u);
    EXPECT_EQ(h.runs[0].run["start_dir"], "/first");
    EXPECT_EQ(h.runs[0].run["finished_at"], "2026-12-16T13:18:46Z");
    EXPECT_EQ(h.runs[1].run["start_dir"], "/second,\n\"odd\"");
    EXPECT_EQ(h.runs[1].run["finished_at"], "2026-12-16T13:19:47Z");
    EXPECT_EQ(h.runs[1].line, 2u);
}

TEST(RunHistory, AnAppendAfterATornLineStaysWholeAndTheTornLineStays) {
    test::TempTree tree;
    // The file has no trailing newline, so it ends in the middle of a record.
    const std::string torn = "{\"start_dir\":\"/a\",\"pro";
    const std::string path = tree.file("history.jsonl", torn);
    // The append first ends the torn line with a newline, so the new record starts a line of its
    // own and parses.
    ASSERT_EQ(appendHistory(path, run("/b", 2)), "");
    const std::string text = contents(path);
    // rfind at position 0 checks that the file still begins with the torn text, now closed by a
    // newline, so the old bytes are kept and not rewritten.
    EXPECT_EQ(text.rfind(torn + "\n", 0), 0u) << text;
    const HistoryRead h = readHistory(path);
    ASSERT_EQ(h.runs.size(), 1u);
    EXPECT_EQ(h.runs[0].run["start_dir"], "/b");
    ASSERT_EQ(h.problems.size(), 1u);
    EXPECT_NE(h.problems[0].find("line 1: "), std::string::npos);
}

TEST(RunHistory, AnAppendThatFailsSaysWhereAndWhy) {
    test::TempTree tree;
    // A plain file where a folder is needed makes creating the folders fail.
    tree.file("blocker", "a file where a folder should be");
    const std::string path = tree.path("blocker/Morvick/history.jsonl");
    const std::string error = appendHistory(path, run("/a", 1));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    // A failed append leaves the blocking file's bytes unchanged.
    EXPECT_EQ(contents(tree.path("blocker")), "a file where a folder should be");
}

TEST(RunHistory, TimesAreUtcIsoText) {
    using namespace std::chrono;
    EXPECT_EQ(historyTimeText(system_clock::time_point(seconds(0))), "1970-01-01T00:00:00Z");
    EXPECT_EQ(historyTimeText(system_clock::time_point(seconds(951782400))), "2000-02-29T00:00:00Z");
    // A time before the epoch must still give the previous second rather than rounding toward
    // zero.
    EXPECT_EQ(historyTimeText(system_clock::time_point(seconds(-1))), "1969-12-31T23:59:59Z");
}

}  // namespace
}  // namespace morvick
