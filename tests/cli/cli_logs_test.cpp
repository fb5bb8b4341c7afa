// What a run leaves besides its report: the per-file log and the timeline
// (RFC 4180 CSV, written as the run goes) and the history line.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "display/run_history.h"
#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"
#include "text/csv.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Rows csvOf(const std::string& path) {
    const std::string text = contents(path);
    const auto rows = parseCsv(text);
    if (!rows) {
        ADD_FAILURE() << "not CSV: " << text;
        return {};
    }
    return *rows;
}

nlohmann::json parsed(const std::string& out) {
    try {
        return nlohmann::json::parse(out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << out;
        return {};
    }
}

const std::vector<std::string> kFilesHeader{"path", "size", "bytes_read", "ns", "bytes_per_second", "error", "reader"};
const std::vector<std::string> kTimelineHeader{"elapsed_ms", "bytes", "files", "failures"};

TEST(CliLogs, PerFileRowsOfAwkwardNamesParseBackWhole) {
    TempTree tree;
    TempTree out;
    std::map<std::string, std::int64_t> sizes;
    for (const auto& [name, size] : std::vector<std::pair<std::string, std::int64_t>>{
             {"comma,name.bin", 10}, {"quote\"d \"\".bin", 70000}, {"line\nbreak\r\n.bin", 3},
             {"sub, \"dir\"/ leading space.bin", 0}, {"plain.bin", 131070}})
        sizes[tree.fileOfSize(name, size)] = size;
    const std::string files = out.path("files.csv"), timeline = out.path("timeline.csv");
    ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--json", "--files", files, "--timeline", timeline, tree.root()});
    const ChildOutcome r = p.finish(30s);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const Rows rows = csvOf(files);
    ASSERT_EQ(rows.size(), sizes.size() + 1) << contents(files);
    EXPECT_EQ(rows[0], kFilesHeader);
    std::map<std::string, std::int64_t> logged;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), kFilesHeader.size());
        logged[rows[i][0]] = std::stoll(rows[i][1]);
        EXPECT_EQ(rows[i][2], rows[i][1]) << "bytes read of " << rows[i][0];
        EXPECT_GT(std::stoull(rows[i][3]), 0u) << "time of " << rows[i][0];
        EXPECT_FALSE(rows[i][4].empty());
        EXPECT_EQ(rows[i][5], "");
        EXPECT_EQ(rows[i][6], "0");  // one reader
    }
    EXPECT_EQ(logged, sizes);
    // CRLF ends every row, the quoted line breaks aside.
    const std::string text = contents(files);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "path,size,bytes_read,ns,bytes_per_second,error,reader\r\n");
}

// Several readers: every file has one row, named by the reader that read it,
// and each reader's rows are as many as the report says it read.
TEST(CliLogs, PerFileRowsOfSeveralReadersNameEachFileOnceAndItsReader) {
    TempTree tree;
    TempTree out;
    std::set<std::string> names;
    for (int i = 0; i < 120; ++i)
        names.insert(tree.fileOfSize("d" + std::to_string(i % 12) + "/f" + std::to_string(i) + ".bin", 1000 + i));
    const std::string files = out.path("files.csv");
    ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--json", "-j", "8", "--files", files, tree.root()});
    const ChildOutcome r = p.finish(60s);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parsed(r.out);
    const Rows rows = csvOf(files);
    ASSERT_EQ(rows.size(), names.size() + 1);
    EXPECT_EQ(rows[0], kFilesHeader);
    std::set<std::string> logged;
    std::map<std::size_t, std::int64_t> filesOfReader;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), kFilesHeader.size());
        EXPECT_TRUE(logged.insert(rows[i][0]).second) << "twice: " << rows[i][0];
        const int reader = std::stoi(rows[i][6]);
        ASSERT_GE(reader, 0);
        ASSERT_LT(reader, 8);
        ++filesOfReader[static_cast<std::size_t>(reader)];
    }
    EXPECT_EQ(logged, names);
    const nlohmann::json& perThread = j["per_thread"];
    for (const auto& [reader, n] : filesOfReader) {
        ASSERT_LT(reader, perThread.size());
        EXPECT_EQ(perThread[reader]["files"], n) << "reader " << reader;
    }
}

TEST(CliLogs, TimelineRowsRiseToTheReportsTotals) {
    TempTree tree;
    TempTree out;
    for (int i = 0; i < 40; ++i) tree.fileOfSize("d" + std::to_string(i % 4) + "/f" + std::to_string(i), 200000);
    const std::string timeline = out.path("timeline.csv");
    ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--json", "--cold", "--timeline", timeline, tree.root()});
    const ChildOutcome r = p.finish(60s);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parsed(r.out);
    const Rows rows = csvOf(timeline);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], kTimelineHeader);
    std::vector<std::int64_t> last(4, 0);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 4u);
        for (std::size_t c = 0; c < 4; ++c) {
            const std::int64_t v = std::stoll(rows[i][c]);
            EXPECT_GE(v, last[c]) << "row " << i << ", " << kTimelineHeader[c];
            last[c] = v;
        }
    }
    EXPECT_EQ(last[1], j["processed_bytes"].get<std::int64_t>());
    EXPECT_EQ(last[2], j["processed_files"].get<std::int64_t>());
    EXPECT_EQ(last[3], 0);
    EXPECT_LE(last[0], j["elapsed_ms"].get<std::int64_t>() + 50);
}

TEST(CliLogs, AFailedFileHasItsErrorInItsRow) {
    TempTree tree;
    TempTree out;
    const std::string bad = tree.fileOfSize("bad.bin", 200000);
    tree.fileOfSize("good.bin", 5);
    const std::string files = out.path("files.csv");
    ChildProcess p({MORVICK_CLI_FAULTY_PATH, "--quiet", "--files", files, tree.root()}, {},
                   {{"MORVICK_FAULTS", "read|" + std::to_string(EIO) + "|" + bad}});
    const ChildOutcome r = p.finish(30s);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const Rows rows = csvOf(files);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i][0] == bad) {
            EXPECT_EQ(rows[i][1], "200000");
            EXPECT_EQ(rows[i][2], "65535");  // the first read came in
            EXPECT_EQ(rows[i][5], std::string("read: ") + std::strerror(EIO));
        } else {
            EXPECT_EQ(rows[i][5], "");
        }
    }
}

// Five files at the top are read before the walk goes down to the one whose
// read never comes back.
struct Stalled {
    TempTree tree, out;
    std::string files, timeline;
    Stalled() {
        for (int i = 0; i < 5; ++i) tree.fileOfSize("top" + std::to_string(i) + ".bin", 1000 + i);
        tree.fileOfSize("sub/stuck.bin", 300000);
        files = out.path("files.csv");
        timeline = out.path("timeline.csv");
    }
    std::unique_ptr<ChildProcess> start() {
        auto p = std::make_unique<ChildProcess>(
            std::vector<std::string>{MORVICK_CLI_STALLED_PATH, "--json", "--files", files, "--timeline", timeline,
                                     tree.root()},
            std::string{}, std::map<std::string, std::string>{{"MORVICK_STALL_READ", tree.path("sub/stuck.bin")}});
        EXPECT_TRUE(p->waitForErr("stalled", 20s)) << p->err();
        return p;
    }
    void expectTopFiles(const Rows& rows) const {
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0], kFilesHeader);
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_NE(rows[i][0].find("/top"), std::string::npos) << rows[i][0];
    }
};

TEST(CliLogs, AnInterruptedRunKeepsTheRowsOfWhatItRead) {
    Stalled s;
    auto p = s.start();
    p->signal(SIGINT);
    const ChildOutcome r = p->finish(10s);
    ASSERT_EQ(r.exitCode, 130) << r.err;
    const nlohmann::json j = parsed(r.out);
    EXPECT_EQ(j["processed_files"], 5);
    s.expectTopFiles(csvOf(s.files));
    const Rows timeline = csvOf(s.timeline);
    ASSERT_GE(timeline.size(), 2u);
    EXPECT_EQ(timeline.back()[2], "5");
    // Every byte read, the cut-off file's too, which the report sets apart.
    const std::int64_t cut = j["interrupted_file"].is_object() ? j["interrupted_file"]["bytes_read"].get<std::int64_t>() : 0;
    EXPECT_EQ(timeline.back()[1], std::to_string(j["processed_bytes"].get<std::int64_t>() + cut));
}

TEST(CliLogs, AKilledRunKeepsTheRowsWrittenOutBeforeTheKill) {
    Stalled s;
    auto p = s.start();
    p->waitForOut("never printed", 1200ms);  // past the half second that rows may wait
    p->signal(SIGKILL);
    p->finish(10s);
    s.expectTopFiles(csvOf(s.files));
}

TEST(CliLogs, ALogThatCannotBeMadeStopsTheProgramBeforeTheRun) {
    TempTree tree;
    tree.fileOfSize("a.bin", 10);
    const std::string notADir = tree.file("plain", "x");
    struct Case { const char* option; std::string path; std::string cause; };
    const Case cases[] = {
        {"--files", tree.path("missing/files.csv"), std::strerror(ENOENT)},
        {"--timeline", notADir + "/timeline.csv", std::strerror(ENOTDIR)},
        {"--files", "/dev/full", std::strerror(ENOSPC)},  // made, but its header does not go in
    };
    for (const Case& c : cases) {
        ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--json", c.option, c.path, tree.root()});
        const ChildOutcome r = p.finish(30s);
        EXPECT_EQ(r.exitCode, 2) << c.path;
        EXPECT_NE(r.err.find(std::string(c.option) + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("'" + c.path + "': " + c.cause), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.path;
    }
    // One file by any of its names, made already or not: the files
    // themselves are compared, not the texts.
    const std::string both = tree.path("both.csv");
    tree.file("old.csv", "from an earlier run\n");
    tree.dir("sub");
    ASSERT_EQ(::symlink(tree.path("old.csv").c_str(), tree.path("link.csv").c_str()), 0);
    ASSERT_EQ(::link(tree.path("old.csv").c_str(), tree.path("hard.csv").c_str()), 0);
    ASSERT_EQ(::symlink(tree.path("sub").c_str(), tree.path("via").c_str()), 0);
    const std::pair<std::string, std::string> same[] = {
        {both, both},
        {both, tree.path("sub/../both.csv")},
        {both, tree.root() + "/./both.csv"},
        {tree.path("sub/new.csv"), tree.path("via/new.csv")},
        {tree.path("old.csv"), tree.path("link.csv")},
        {tree.path("old.csv"), tree.path("hard.csv")},
    };
    for (const auto& [files, timeline] : same) {
        SCOPED_TRACE(files + " and " + timeline);
        ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--files", files, "--timeline", timeline, tree.root()});
        const ChildOutcome r = p.finish(30s);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("the same file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(contents(tree.path("old.csv")), "from an earlier run\n");
    EXPECT_FALSE(std::filesystem::exists(tree.path("sub/new.csv")));
}

// A start directory that cannot be opened is the usage-level failure: no log
// is made for a run that never started.
TEST(CliLogs, NoLogIsMadeForAStartDirectoryThatCannotBeOpened) {
    TempTree tree;
    const std::string files = tree.path("files.csv"), timeline = tree.path("timeline.csv");
    ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--files", files, "--timeline", timeline, tree.path("missing")});
    const ChildOutcome r = p.finish(30s);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot open directory '" + tree.path("missing") + "': " + std::strerror(ENOENT)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("list"), std::string::npos) << "the open's failure is said once: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(files));
    EXPECT_FALSE(std::filesystem::exists(timeline));
}

// The child inherits a file size limit that the log outgrows partway (and
// ignores the signal that would otherwise end it there), as a full disk
// would stop it.
TEST(CliLogs, AWriteThatFailsPartwayIsNamedOnceAndMakesTheRunNotClean) {
    TempTree tree, out;
    for (int i = 0; i < 300; ++i) tree.fileOfSize(std::string(60, 'n') + std::to_string(i), 10);
    const std::string files = out.path("files.csv");
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--json", "--files", files, tree.root()});
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    const ChildOutcome r = p.finish(30s);
    EXPECT_EQ(r.exitCode, 1);
    const std::string line = "morvick-cli: cannot write '" + files + "': " + std::strerror(EFBIG) + "\n";
    const std::size_t at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "said more than once: " << r.err;
    EXPECT_EQ(parsed(r.out)["processed_files"], 300);  // the report is still printed
}

TEST(CliLogs, EachRunWithHistoryAddsALineThatReadsBack) {
    TempTree tree, data;
    tree.fileOfSize("a.bin", 10);
    const std::map<std::string, std::string> env{{"XDG_DATA_HOME", data.root()}};
    for (const char* mask : {"*.*", "*.bin"}) {
        ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--history", "--mask", mask, tree.root()}, {}, env);
        const ChildOutcome r = p.finish(30s);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const HistoryRead h = readHistory(data.path("Tolvane/Morvick/history.jsonl"));
    EXPECT_TRUE(h.problems.empty()) << h.problems[0];
    ASSERT_EQ(h.runs.size(), 2u);
    EXPECT_EQ(h.runs[0].run["masks"], nlohmann::json::array({"*.*"}));
    EXPECT_EQ(h.runs[1].run["masks"], nlohmann::json::array({"*.bin"}));
    for (const HistoryRun& run : h.runs) {
        EXPECT_EQ(run.run["start_dir"], tree.root());
        EXPECT_EQ(run.run["processed_bytes"], 10);
        EXPECT_TRUE(run.run["finished_at"].is_string());
    }
}

TEST(CliLogs, AHistoryThatCannotBeWrittenIsNamedAndMakesTheRunNotClean) {
    TempTree tree, data;
    tree.fileOfSize("a.bin", 10);
    data.file("Tolvane", "a file where the folder goes");
    ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--json", "--history", tree.root()}, {},
                   {{"XDG_DATA_HOME", data.root()}});
    const ChildOutcome r = p.finish(30s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("--history: cannot append to the history '" + data.path("Tolvane/Morvick/history.jsonl") + "'"),
              std::string::npos) << r.err;
    EXPECT_EQ(parsed(r.out)["processed_bytes"], 10);  // the report is still printed
}

// A home folder on a share that stopped answering: the report comes first,
// whole, and the history's append is given the window's time, then named;
// exit 1. Before, the append held the program, and Ctrl-C lost the report.
TEST(CliLogs, AHistoryThatDoesNotAnswerCostsTheLineNeverTheReport) {
    TempTree tree, data;
    tree.fileOfSize("a.bin", 10);
    const std::string history = data.path("Tolvane/Morvick/history.jsonl");
    ChildProcess p({MORVICK_CLI_STALLED_PATH, "--json", "--history", tree.root()}, {},
                   {{"XDG_DATA_HOME", data.root()}, {"MORVICK_STALL_APPEND", history}});
    // The report is out while the append hangs.
    ASSERT_TRUE(p.waitForErr("stalled", 20s)) << p.err();
    EXPECT_TRUE(p.waitForOut("}\n", 10s)) << "no report while the history hangs";
    const ChildOutcome r = p.finish(20s);
    ASSERT_FALSE(r.timedOut) << "waited for ever on the history: " << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(parsed(r.out)["processed_bytes"], 10);
    EXPECT_NE(r.err.find("morvick-cli: --history: no answer within 3 s from the history '" + history +
                         "'; the run is not in it"),
              std::string::npos)
        << r.err;
}

// A FIFO where the history goes is refused by name: a short line would be
// lost in it with exit 0, a long one would hang. A FIFO nobody reads from
// holds the test: the refusal must come before any write.
TEST(CliLogs, AHistoryThatIsNoRegularFileIsRefusedByName) {
    TempTree tree, data;
    tree.fileOfSize("a.bin", 10);
    data.dir("Tolvane/Morvick");
    const std::string history = data.path("Tolvane/Morvick/history.jsonl");
    ASSERT_EQ(::mkfifo(history.c_str(), 0600), 0);
    ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--json", "--history", tree.root()}, {},
                   {{"XDG_DATA_HOME", data.root()}});
    const ChildOutcome r = p.finish(30s);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("--history: cannot append to the history '" + history + "': not a regular file"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(parsed(r.out)["processed_bytes"], 10);
}

// What the history holds (every start directory, the failed and slowest
// paths) is the user's alone: folders made 0700, the file 0600, whatever
// the umask lets through. Folders already there keep their modes.
TEST(CliLogs, TheHistoryAndItsFoldersAreMadeForTheUserAlone) {
    TempTree tree, data;
    tree.fileOfSize("a.bin", 10);
    data.dir("share");
    ::chmod(data.path("share").c_str(), 0755);
    const mode_t oldMask = ::umask(022);
    ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--history", tree.root()}, {},
                   {{"XDG_DATA_HOME", data.path("share")}});
    ::umask(oldMask);
    const ChildOutcome r = p.finish(30s);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto mode = [](const std::string& path) {
        struct stat st{};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(data.path("share")), 0755u);
    EXPECT_EQ(mode(data.path("share/Tolvane")), 0700u);
    EXPECT_EQ(mode(data.path("share/Tolvane/Morvick")), 0700u);
    EXPECT_EQ(mode(data.path("share/Tolvane/Morvick/history.jsonl")), 0600u);
}

}  // namespace
}  // namespace morvick::test

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

// The logs and the history written inside the measured tree are the
// program's own, not part of the tree: neither walk counts or reads them,
// on the first run (made while it goes) or on the next (there before it).
TEST(CliLogs, OwnLogsAndHistoryInsideTheTreeAreNotPartOfIt) {
    TempTree tree;
    for (int i = 0; i < 5; ++i) tree.fileOfSize("f" + std::to_string(i) + ".bin", 1000);
    tree.dir("logs");
    const std::string files = tree.path("logs/files.csv"), timeline = tree.path("timeline.csv");
    const std::map<std::string, std::string> env{{"XDG_DATA_HOME", tree.path("data")}};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ChildProcess p({MORVICK_CLI_PATH, "--quiet", "--json", "--history", "--files", files, "--timeline", timeline,
                        tree.root()},
                       {}, env);
        const ChildOutcome r = p.finish(30s);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j.value("total_files", -1), 5) << r.out;
        EXPECT_EQ(j.value("processed_files", -1), 5) << r.out;
        EXPECT_EQ(j.value("processed_bytes", -1), 5000) << r.out;
    }
    ASSERT_TRUE(std::filesystem::exists(tree.path("data/Tolvane/Morvick/history.jsonl")));
}

}  // namespace
}  // namespace morvick::test
