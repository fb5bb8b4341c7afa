// Exit codes and messages of morvick-cli, run as a program.

#include <gtest/gtest.h>

#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

// One row per command line: the words after the program's path, the exit code expected, and a text
// that stdout and one that stderr must each contain.
struct ExitCase {
    const char* name;
    // The loop in CodeAndMessage also swaps "{missing}" for a path inside the tree that was never
    // created; any other word is passed through unchanged.
    std::vector<std::string> args;  // "{root}" stands for a small tree, "{file}" for a file in it
    int code;
    const char* onStdout;  // a text the output must hold, or ""
    const char* onStderr;
};

// The fixture has no state of its own; every ExitCase becomes one instance of CodeAndMessage.
class CliExitCode : public ::testing::TestWithParam<ExitCase> {};

// Each case gets a fresh tree with one file at the top and one in "sub", so a run with
// --no-recurse sees exactly one file.
TEST_P(CliExitCode, CodeAndMessage) {
    const ExitCase& c = GetParam();
    TempTree tree;
    tree.fileOfSize("a.txt", 100);
    tree.fileOfSize("sub/b.txt", 200);
    std::vector<std::string> argv{MORVICK_CLI_PATH};
    // The loop takes each word by value, so a placeholder can be replaced without changing the
    // shared parameter.
    for (std::string a : c.args) {
        if (a == "{root}") {
            a = tree.root();
        } else if (a == "{file}") {
            a = tree.path("a.txt");
        } else if (a == "{missing}") {
            a = tree.path("no-such-dir");
        }
        argv.push_back(a);
    }
    // The timeout is checked first, since the exit code and output of a child that had to be
    // stopped say nothing about the program.
    const ChildOutcome r = runChild(argv);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.code) << "stderr: " << r.err;
    EXPECT_NE(r.out.find(c.onStdout), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.onStderr), std::string::npos) << r.err;
    // A failing run must end its stderr with a newline, so a message never runs into the shell's
    // next prompt.
    if (c.code != 0) {
        EXPECT_EQ(r.err.back(), '\n');
    }
}

// At 251 characters, one past the limit in the expected message, this mask passes the parser but
// stops the run itself, which gives exit 1 rather than the parser's 2.
const std::string kLongMask(251, 'x');

// Gtest builds each instance's name from its name field, so every name must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliExitCode,
    ::testing::Values(
        ExitCase{"BothPhasesRan", {"--quiet", "{root}"}, 0, "Processed:", ""},
        ExitCase{"JsonNoRecurse", {"--json", "--no-recurse", "{root}"}, 0, "\"processed_files\": 1", ""},
        ExitCase{"Help", {"--help"}, 0, "--mask", ""},
        ExitCase{"Version", {"--version"}, 0, "morvick-cli", ""},
        ExitCase{"QuietShort", {"-q", "{root}"}, 0, "Processed:", ""},
        ExitCase{"VersionShort", {"-V"}, 0, "morvick-cli ", ""},
        // The parser's refusals in our words, each after the program's name.
        ExitCase{"UnknownOption", {"--bogus", "{root}"}, 2, "", "morvick-cli: unknown option '--bogus'\n"},
        ExitCase{"UnknownOptionWithValue", {"--bogus=3", "{root}"}, 2, "", "morvick-cli: unknown option '--bogus'\n"},
        ExitCase{"MaskWithoutValue", {"--mask"}, 2, "", "morvick-cli: option '--mask' needs a value (TEXT)\n"},
        ExitCase{"MaskTwice", {"--mask", "a", "--mask", "b", "{root}"}, 2, "",
                 "morvick-cli: '--mask' takes one value, and was given 2\n"},
        ExitCase{"ThreadsWithoutValue", {"{root}", "-j"}, 2, "", "morvick-cli: option '--threads' needs a value (N)\n"},
        ExitCase{"MaxTimeNoUnit", {"--max-time", "5x", "{root}"}, 2, "", "morvick-cli: --max-time: '5x' is not a duration"},
        ExitCase{"MaxTimeZero", {"--max-time", "0s", "{root}"}, 2, "", "morvick-cli: --max-time: '0s' is outside"},
        ExitCase{"MaxTimeNotReached", {"--max-time", "5m", "--quiet", "{root}"}, 0, "Processed:", ""},
        // Values that parse but ask for nothing: no pattern, no log file.
        ExitCase{"EmptyMask", {"--mask", "", "{root}"}, 2, "", "--mask: no pattern"},
        ExitCase{"BlankMask", {"--mask", " ", "{root}"}, 2, "", "--mask: no pattern"},
        ExitCase{"SeparatorsOnlyMask", {"--mask", "; ;", "{root}"}, 2, "", "--mask: no pattern"},
        ExitCase{"EmptyFilesName", {"--files", "", "{root}"}, 2, "", "--files: an empty name"},
        ExitCase{"EmptyTimelineName", {"--timeline", "", "{root}"}, 2, "", "--timeline: an empty name"},
        ExitCase{"TwoDirectories", {"{root}", "{root}"}, 2, "", "morvick-cli: one DIRECTORY at most, and '"},
        // "--" ends the options, as the fleet's scripts write it before the
        // directory; after it nothing is an option, and a second is a second.
        ExitCase{"DirectoryAfterTheEndOfOptions", {"--quiet", "--", "{root}"}, 0, "Processed:", ""},
        ExitCase{"DashedWordAfterTheEndOfOptions", {"--quiet", "--", "{root}", "-x"}, 2, "",
                 "morvick-cli: one DIRECTORY at most, and '-x' is a second"},
        ExitCase{"EmptyDirectoryName", {"--json", ""}, 2, "", "DIRECTORY"},
        ExitCase{"MissingDirectory", {"{missing}"}, 2, "", "No such file or directory"},
        ExitCase{"FileForDirectory", {"{file}"}, 2, "", "Not a directory"},
        ExitCase{"PathAbove250", {"--mask", kLongMask, "{root}"}, 1, "", "Path above 250 characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every line of both helps fits 80 columns, and a refusal says where to look.
TEST(CliExitCode, HelpFitsEightyColumns) {
    // Both the program's own help and the merge subcommand's help are held to the same width.
    for (const std::vector<std::string>& argv : {std::vector<std::string>{MORVICK_CLI_PATH, "--help"},
                                                 std::vector<std::string>{MORVICK_CLI_PATH, "merge", "--help"}}) {
        const ChildOutcome r = runChild(argv);
        EXPECT_EQ(r.exitCode, 0);
        std::size_t lines = 0, at = 0;
        // Each counted line runs from at to just before its newline, so end - at is its width
        // without the newline. For example, a line of 79 characters starting at 0 has its newline
        // at 79 and passes, while 80 characters fails. Text after the last newline is neither
        // measured nor counted.
        for (std::size_t end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
            EXPECT_LE(end - at, 79u) << r.out.substr(at, end - at);
        // Requiring more than five lines keeps an empty or truncated help from passing the width
        // check without measuring anything.
        EXPECT_GT(lines, 5u) << r.out;
    }
    const ChildOutcome bad = runChild({MORVICK_CLI_PATH, "merge", "--bogus", "x.json"});
    EXPECT_EQ(bad.exitCode, 2);
    // The refusal is compared whole: the subcommand's name prefixes the message, and a second line
    // points to that subcommand's help.
    EXPECT_EQ(bad.err, "morvick-cli merge: unknown option '--bogus'\nTry 'morvick-cli merge --help' for more.\n");
}

TEST(CliExitCode, MessageNamesTheDirectoryThatCannotBeOpened) {
    TempTree tree;
    // The byte 0xFF is not valid UTF-8, so the message must show it escaped as the four characters
    // \xFF rather than raw.
    const std::string missing = tree.path("gone\xff");
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, missing});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(tree.path("gone\\xFF")), std::string::npos) << r.err;
}

// Results that could not be written are not a success.
TEST(CliExitCode, UnwritableOutputIsAFailure) {
    TempTree tree;
    tree.fileOfSize("a.txt", 100);
    for (const char* format : {"--quiet", "--json"}) {
        SCOPED_TRACE(format);
        // Every write to /dev/full fails with ENOSPC. Both report forms must turn that failure
        // into exit 1 and a message naming the error.
        const ChildOutcome r = runChild({MORVICK_CLI_PATH, format, tree.root()}, std::chrono::seconds(30), "/dev/full");
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace morvick::test
