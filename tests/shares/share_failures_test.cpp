// Failures on real shares: each failed operation is reported as it happens
// on stderr ("morvick-cli: cannot read 'PATH': Input/output error"), counted
// in the JSON's "failures" and listed in its "failed" array with the path,
// the operation (list, stat, open, read, evict, close) and the system's text; the
// run then ends with 1. A healthy share gives 0 and no failure.

#include <signal.h>

#include "tests/shares/share_tests_common.h"
#include "tests/support/run_helpers.h"
#include "worker/run_session.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

// The entry of "failed" for a path (a directory's with or without its
// separator at the end), or null.
nlohmann::json failedEntry(const nlohmann::json& j, const std::string& path) {
    for (const nlohmann::json& f : j.value("failed", nlohmann::json::array())) {
        const std::string p = f.value("path", "");
        if (p == path || p == path + "/") return f;
    }
    return nullptr;
}

void expectFailureShape(const ChildOutcome& r, const nlohmann::json& j) {
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_GT(j.value("failures", 0), 0);
    ASSERT_TRUE(j.contains("failed") && j.at("failed").is_array() && !j.at("failed").empty()) << j.dump(2);
    EXPECT_LE(j.at("failed").size(), 1000u);
    EXPECT_LE(j.at("failed").size(), j.value("failures", 0u));
    for (const nlohmann::json& f : j.at("failed")) {
        const std::string op = f.value("op", "");
        EXPECT_TRUE(op == "list" || op == "stat" || op == "open" || op == "read" || op == "evict" || op == "close")
            << f.dump();
        EXPECT_FALSE(f.value("path", "").empty()) << f.dump();
        EXPECT_FALSE(f.value("error", "").empty()) << f.dump();
        EXPECT_NE(r.err.find("morvick-cli: cannot "), std::string::npos) << r.err;
    }
}

// ---- A healthy share: exit 0, "failures" 0, nothing failed.

class HealthyShare : public ::testing::TestWithParam<ShareKind> {};

TEST_P(HealthyShare, NoFailureAndExitZero) {
    TempTree source, scratch;
    buildCountsTree(source);
    const auto share = startShare(GetParam(), source.root(), scratch.root());
    MORVICK_SKIP_UNLESS_UP(share);
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--json", share->root()}, 120s);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parseJson(r.out);
    EXPECT_EQ(j.value("failures", -1), 0);
    EXPECT_EQ(j.value("failed", nlohmann::json()), nlohmann::json::array());
}

INSTANTIATE_TEST_SUITE_P(Shares, HealthyShare, ::testing::Values(ShareKind::Ssh, ShareKind::Smb, ShareKind::Fault),
                         [](const auto& info) { return kindName(info.param); });

// ---- One call of the share fails, exactly where the rule says.

struct FaultCase {
    const char* name;
    const char* rule;
    const char* path;   // under the mount
    const char* op;     // in "failed"
    const char* verb;   // in the stderr line
    const char* error;  // the system's text
    std::int64_t processedBytes;  // what still came in
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class ShareFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ShareFault, ReportedWithPathOperationAndCause) {
    const FaultCase& c = GetParam();
    TempTree source, scratch;
    source.fileOfSize("a.bin", 100);
    source.fileOfSize("big.bin", 300000);
    for (int i = 0; i < 40; ++i) source.fileOfSize("sub/f" + std::to_string(i), 10);
    source.fileOfSize("sub2/x.bin", 5);
    FaultFs fs(source.root(), scratch.root(), {c.rule});
    if (!fs.unavailable().empty()) GTEST_SKIP() << fs.unavailable();

    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--json", fs.root()}, 60s);
    ASSERT_FALSE(r.timedOut);
    const nlohmann::json j = parseJson(r.out);
    expectFailureShape(r, j);
    const std::string path = fs.root() + c.path;
    EXPECT_NE(r.err.find(std::string("morvick-cli: cannot ") + c.verb + " '" + path), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string("': ") + c.error + "\n"), std::string::npos) << r.err;
    // The figures stay as they were: a file that failed counts, with the
    // bytes that came in.
    if (c.processedBytes >= 0) {
        EXPECT_EQ(j.value("processed_bytes", -1), c.processedBytes);
    }
    // Both walks leave out, or both count, the entry that failed.
    EXPECT_EQ(j.value("processed_files", -1), j.value("total_files", -2)) << j.dump(2);
    const nlohmann::json f = failedEntry(j, path);
    ASSERT_FALSE(f.is_null()) << j.dump(2);
    EXPECT_EQ(f.value("op", ""), c.op);
    EXPECT_EQ(f.value("error", ""), c.error);
}

// Bytes of the whole tree: 100 + 300,000 + 40 x 10 + 5.
constexpr std::int64_t kAll = 300505;

INSTANTIATE_TEST_SUITE_P(
    FaultFs, ShareFault,
    ::testing::Values(
        // The listing of /sub breaks after 10 entries ("." and ".." among them).
        FaultCase{"ListingPartWay", "op=readdir,path=/sub,after=10", "/sub", "list", "list", "Input/output error", -1},
        FaultCase{"DirectoryOpen", "op=opendir,path=/sub2,error=EACCES", "/sub2", "list", "list", "Permission denied",
                  kAll - 5},
        FaultCase{"FileStat", "op=stat,path=/sub/f3", "/sub/f3", "stat", "stat", "Input/output error", -1},
        FaultCase{"FileOpen", "op=open,path=/a.bin", "/a.bin", "open", "open", "Input/output error", kAll - 100},
        // Two reads of 65,535 bytes come in, the third fails.
        FaultCase{"ReadAfterPartOfTheFile", "op=read,path=/big.bin,after=131070", "/big.bin", "read", "read",
                  "Input/output error", kAll - 300000 + 131070},
        FaultCase{"StaleHandle", "op=read,path=/big.bin,error=ESTALE", "/big.bin", "read", "read",
                  "Stale file handle", kAll - 300000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The server killed part-way.

// 3,000 directories of 3 files: the survey over ssh takes well over the
// half second after which the server is killed.
void buildWideTree(TempTree& t) {
    for (int d = 0; d < 3000; ++d) {
        const std::string dir = "d" + std::to_string(d / 100) + "/e" + std::to_string(d % 100);
        for (int f = 0; f < 3; ++f) t.fileOfSize(dir + "/f" + std::to_string(f) + ".bin", 10);
    }
}

TEST(ShareKilled, ServerKilledDuringTheSurvey) {
    TempTree source, scratch;
    buildWideTree(source);
    SshShare share(source.root(), scratch.root());
    if (!share.unavailable().empty()) GTEST_SKIP() << share.unavailable();

    ChildProcess cli({MORVICK_CLI_PATH, "--json", share.root()});
    // The survey is in the second level of the tree.
    ASSERT_TRUE(waitForOpen(cli.pid(), share.root() + "/d", "", 30000)) << cli.err();
    share.killServer();
    const ChildOutcome r = cli.finish(60s);
    ASSERT_FALSE(r.timedOut);
    const nlohmann::json j = parseJson(r.out);
    ASSERT_LT(j.value("total_dirs", 0), 3000 + 30) << "the survey was over before the kill";
    expectFailureShape(r, j);
    EXPECT_EQ(j.value("partial", true), false);
}

TEST(ShareKilled, ServerKilledDuringTheReadTest) {
    TempTree source, scratch;
    // 200 files of 4 MiB with no blocks: the survey is quick, the reads not.
    for (int i = 0; i < 200; ++i) source.sparseFile("f" + std::to_string(i) + ".bin", std::int64_t{4} << 20);
    SshShare share(source.root(), scratch.root());
    if (!share.unavailable().empty()) GTEST_SKIP() << share.unavailable();

    ChildProcess cli({MORVICK_CLI_PATH, "--json", share.root()});
    // The read test has a file open.
    ASSERT_TRUE(waitForOpen(cli.pid(), share.root() + "/f", ".bin", 60000)) << cli.err();
    share.killServer();
    const ChildOutcome r = cli.finish(60s);
    ASSERT_FALSE(r.timedOut);
    const nlohmann::json j = parseJson(r.out);
    ASSERT_EQ(j.value("total_files", 0), 200);
    ASSERT_LT(j.value("processed_bytes", std::int64_t{0}), std::int64_t{800} << 20)
        << "the reads were over before the kill";
    expectFailureShape(r, j);
    bool readOrOpen = false;
    for (const nlohmann::json& f : j.value("failed", nlohmann::json::array()))
        readOrOpen |= f.value("op", "") == "read" || f.value("op", "") == "open";
    EXPECT_TRUE(readOrOpen) << j.dump(2);
}

TEST(ShareKilled, SmbServerKilledDuringTheReadTest) {
    TempTree source, scratch;
    for (int i = 0; i < 200; ++i) source.sparseFile("f" + std::to_string(i) + ".bin", std::int64_t{4} << 20);
    SmbShare share(source.root(), scratch.root());
    if (!share.unavailable().empty()) GTEST_SKIP() << share.unavailable();

    ChildProcess cli({MORVICK_CLI_PATH, "--json", share.root()});
    // The read test has a file open.
    ASSERT_TRUE(waitForOpen(cli.pid(), share.root() + "/f", ".bin", 60000)) << cli.err();
    share.killServer();
    const ChildOutcome r = cli.finish(120s);
    ASSERT_FALSE(r.timedOut);
    const nlohmann::json j = parseJson(r.out);
    ASSERT_LT(j.value("processed_bytes", std::int64_t{0}), std::int64_t{800} << 20)
        << "the reads were over before the kill";
    expectFailureShape(r, j);
}

// ---- The share gone between the walks.

// The FUSE daemon dies and its mount goes: what is left at the start
// directory is the bare mount point, an empty directory. The test must not
// walk it as the surveyed tree ("0 processed", nothing failed).
TEST(ShareGone, BareMountPointInTheSharesPlaceStopsTheTestWithAFailure) {
    TempTree source, scratch;
    for (int i = 0; i < 20; ++i) source.fileOfSize("d" + std::to_string(i % 4) + "/f" + std::to_string(i), 100);
    auto fs = std::make_unique<FaultFs>(source.root(), scratch.root());
    if (!fs->unavailable().empty()) GTEST_SKIP() << fs->unavailable();
    const std::string root = fs->root();
    RunSession run;
    TWorkThread& w = started(run, root, {"*.*"}, true);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_EQ(w.progress().TotalFiles.load(), 20);
    fs.reset();  // unmounted, the daemon gone; the mount point stays
    ASSERT_TRUE(runTest(run));
    EXPECT_EQ(w.progress().PrFiles.load(), 0);
    const std::vector<Failure> failed = w.progress().Failures.keptCopy();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].path, root + "/");
    EXPECT_EQ(failed[0].error, "the start directory is no longer the surveyed one: the share went away?");
}

}  // namespace
}  // namespace morvick::test
