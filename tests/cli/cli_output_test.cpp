// What morvick-cli prints for trees whose names are not text: the JSON stays
// valid (every byte that is not UTF-8 escaped), the figures match the tree,
// and the text report is valid UTF-8 too.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <map>

#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"
#include "text/utf8.h"

namespace morvick::test {
namespace {

struct OddNamesTree {
    TempTree tree;
    std::string start;
    OddNamesTree() {
        const std::string dir = "st\xff" "art \"dir\"\n;\\x41";  // the start directory itself is odd
        start = tree.dir(dir);
        for (const char* name : {"\xff\xfe.bin", "new\nline.txt", "tab\t.txt", "quote\".txt", "back\\slash.txt",
                                 "semi;colon.txt", "\xc3(.txt", "\x01\x1f.txt"})
            tree.fileOfSize(dir + "/" + name, 10);
        tree.fileOfSize(dir + "/sub\xe9/x.bin", 20);
    }
};

bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

TEST(CliOutput, JsonIsValidForNamesThatAreNotText) {
    OddNamesTree t;
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--json", "--mask", "*.*;\xff*", t.start});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    nlohmann::json j;
    ASSERT_NO_THROW(j = nlohmann::json::parse(r.out)) << r.out;
    EXPECT_EQ(j["start_dir"], escapeInvalidUtf8(t.start));
    ASSERT_EQ(j["masks"].size(), 2u);
    EXPECT_EQ(j["masks"][1], "\\xFF*");
    EXPECT_EQ(j["total_files"], 9 + 1);  // "\xff*" picks one file a second time
    EXPECT_EQ(j["total_bytes"], 8 * 10 + 20 + 10);
    EXPECT_EQ(j["total_dirs"], 1);
    EXPECT_EQ(j["processed_files"], j["total_files"]);
    EXPECT_EQ(j["processed_bytes"], j["total_bytes"]);
    EXPECT_EQ(j["processed_dirs"], 1);
    EXPECT_EQ(j["partial"], false);
    EXPECT_TRUE(j["file_time_ns"].is_object());
}

TEST(CliOutput, TextReportIsValidUtf8) {
    OddNamesTree t;
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--mask", "\xfe*.* *.txt", t.start});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(validUtf8(r.out)) << r.out;
    EXPECT_NE(r.out.find(printableText(t.start)), std::string::npos);
}

// A name with the byte 0xFF and one with the four characters "\xFF" in it:
// the backslash is escaped too, so the JSON, the per-file CSV and the text
// name them apart, each in the form that reads back.
TEST(CliOutput, NamesThatDifferOnlyByAnEscapeComeOutApart) {
    TempTree tree, logs;
    const std::string start = tree.dir("t");
    tree.fileOfSize("t/n\xff.txt", 10);
    tree.fileOfSize("t/n\\xFF.txt", 20);
    const std::string byteForm = start + "/n\\xFF.txt", charsForm = start + "/n\\\\xFF.txt";
    const std::string csv = logs.path("files.csv");
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--json", "--files", csv, start});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    std::map<std::string, std::int64_t> sizes;
    for (const nlohmann::json& f : j["slowest"]["by_time"]) sizes[f["path"].get<std::string>()] = f["size"];
    EXPECT_EQ(sizes, (std::map<std::string, std::int64_t>{{byteForm, 10}, {charsForm, 20}}));
    const ChildOutcome t = runChild({MORVICK_CLI_PATH, start});
    ASSERT_EQ(t.exitCode, 0) << t.err;
    EXPECT_NE(t.out.find(byteForm + "\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find(charsForm + "\n"), std::string::npos) << t.out;
    std::ifstream in(csv);
    const std::string rows((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(rows.find(byteForm + ",10,"), std::string::npos) << rows;
    EXPECT_NE(rows.find(charsForm + ",20,"), std::string::npos) << rows;
}

// Names that would steer a terminal (ESC, CR) or break the table (LF) are
// shown escaped in the text report, each slowest file on its own line; the
// JSON object keeps the bytes as they are.
TEST(CliOutput, TextReportShowsControlCharactersEscaped) {
    TempTree tree;
    const std::string start = tree.dir("top\x1b]0;title\x07\rdir");
    const char* const names[] = {"esc\x1b[31mred.txt", "cr\rover.txt", "new\nline.txt"};
    for (const char* name : names) tree.fileOfSize("top\x1b]0;title\x07\rdir/" + std::string(name), 10);
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, start});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char c : r.out) {
        const auto b = static_cast<unsigned char>(c);
        ASSERT_FALSE((b < 0x20 && b != '\n') || b == 0x7F) << "control " << int(b) << " in:\n" << r.out;
    }
    EXPECT_NE(r.out.find("Directory:      " + printableText(start) + "\n"), std::string::npos) << r.out;
    for (const char* name : names)
        EXPECT_NE(r.out.find("  " + printableText(start + "/" + name) + "\n"), std::string::npos) << r.out;

    const ChildOutcome j = runChild({MORVICK_CLI_PATH, "--json", start});
    ASSERT_EQ(j.exitCode, 0) << j.err;
    EXPECT_EQ(nlohmann::json::parse(j.out)["start_dir"], start);
}

}  // namespace
}  // namespace morvick::test
