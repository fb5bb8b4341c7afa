// Ctrl-C over a share that no longer answers: the FUSE daemon stopped
// (SIGSTOP) in the middle of the read test, or a call that never returns.
// The partial result is out within 100 ms, and the program ends with 130
// once the share lets its stuck call go.

#include <signal.h>

#include "tests/shares/share_tests_common.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kAtOnce = 100ms;

std::int64_t us(Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

class ShareStopped : public ::testing::TestWithParam<ShareKind> {};

TEST_P(ShareStopped, CtrlCGivesThePartialResultAtOnce) {
    TempTree source, scratch;
    source.fileOfSize("first.bin", 1000);
    // Far more than any share here reads in the time the test waits.
    constexpr std::int64_t kHuge = std::int64_t{32} << 30;
    source.sparseFile("sub/huge.bin", kHuge);
    const auto share = startShare(GetParam(), source.root(), scratch.root());
    MORVICK_SKIP_UNLESS_UP(share);

    ChildProcess cli({MORVICK_CLI_PATH, "--json", share->root()});
    // The survey is done and the read of the big file under way.
    ASSERT_TRUE(waitForOpen(cli.pid(), share->root(), "/huge.bin", 20000)) << cli.err();
    cli.waitForOut("never printed", 200ms);
    ASSERT_EQ(::kill(share->fuseDaemon(), SIGSTOP), 0);
    cli.waitForOut("never printed", 300ms);
    const auto pressed = Clock::now();
    cli.signal(SIGINT);
    const bool reported = cli.waitForOut("}\n", 10s);
    const auto toReport = Clock::now() - pressed;
    std::cout << "[ info ] " << kindName(GetParam()) << ": Ctrl-C to report " << us(toReport) << " us\n";
    // The stuck read ends when the daemon goes on; only then can the program.
    ::kill(share->fuseDaemon(), SIGCONT);
    const ChildOutcome r = cli.finish(30s);
    ASSERT_TRUE(reported) << "no report after Ctrl-C: " << r.err;
    EXPECT_LT(toReport, kAtOnce);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const nlohmann::json j = parseJson(r.out);
    EXPECT_EQ(j.value("partial", false), true);
    EXPECT_EQ(j.value("total_files", -1), 2);
    EXPECT_EQ(j.value("total_bytes", std::int64_t{-1}), kHuge + 1000);
    EXPECT_FALSE(j.value("elapsed_ms", nlohmann::json()).is_null()) << "the read test had not begun";
    EXPECT_LT(j.value("processed_bytes", kHuge), kHuge);
    // The file that never got to its end is named, and is no whole file:
    // first.bin alone is processed, and only its bytes.
    ASSERT_TRUE(j["interrupted_file"].is_object()) << r.out;
    const std::string cut = j["interrupted_file"].value("path", std::string());
    EXPECT_EQ(cut.substr(cut.size() - 13), "/sub/huge.bin") << cut;
    EXPECT_EQ(j["interrupted_file"].value("size", std::int64_t{0}), kHuge);
    EXPECT_GT(j["interrupted_file"].value("bytes_read", std::int64_t{0}), 0);
    EXPECT_EQ(j.value("processed_files", -1), 1);
    EXPECT_EQ(j.value("processed_bytes", std::int64_t{-1}), 1000);
}

INSTANTIATE_TEST_SUITE_P(Shares, ShareStopped, ::testing::Values(ShareKind::Ssh, ShareKind::Smb, ShareKind::Fault),
                         [](const auto& info) { return kindName(info.param); });

// A call that never returns, on the share's own daemon.
struct StallCase {
    const char* name;
    const char* rule;
    bool startDirectory;  // the stall is the start directory's own open
    friend void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }
};

class ShareStall : public ::testing::TestWithParam<StallCase> {};

TEST_P(ShareStall, CtrlCAnswersAtOnce) {
    const StallCase& c = GetParam();
    TempTree source, scratch;
    source.fileOfSize("a.bin", 100);
    source.fileOfSize("sub/b.bin", 300000);
    source.fileOfSize("sub/deeper/c.bin", 10);
    auto fs = std::make_unique<FaultFs>(source.root(), scratch.root(), std::vector<std::string>{c.rule});
    MORVICK_SKIP_UNLESS_UP(fs);

    ChildProcess cli({MORVICK_CLI_PATH, "--json", fs->root()});
    ASSERT_TRUE(fs->waitForStall(20000)) << "the run never reached the stall: " << cli.err();
    cli.waitForOut("never printed", 100ms);
    const auto pressed = Clock::now();
    cli.signal(SIGINT);
    const bool answered = c.startDirectory ? cli.waitForErr("interrupted", 10s) : cli.waitForOut("}\n", 10s);
    const auto toAnswer = Clock::now() - pressed;
    std::cout << "[ info ] " << c.name << ": Ctrl-C to answer " << us(toAnswer) << " us\n";
    // The stalled call holds the program until the share goes.
    fs.reset();
    const ChildOutcome r = cli.finish(30s);
    ASSERT_TRUE(answered) << r.err;
    EXPECT_LT(toAnswer, kAtOnce);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    if (c.startDirectory) {
        EXPECT_NE(r.err.find("morvick-cli: interrupted while opening directory '" + scratch.path("fault-mount") +
                             "', which did not answer"),
                  std::string::npos)
            << r.err;
    } else {
        const nlohmann::json j = parseJson(r.out);
        EXPECT_EQ(j.value("partial", false), true);
        if (std::string(c.name) == "ReadAfterPartOfTheFile") {
            // Cut off inside a read that never returned: named with what
            // came before it, and set apart from a.bin, the whole file.
            ASSERT_TRUE(j["interrupted_file"].is_object()) << r.out;
            EXPECT_EQ(j["interrupted_file"]["path"], scratch.path("fault-mount") + "/sub/b.bin");
            EXPECT_EQ(j["interrupted_file"]["bytes_read"], 131070);
            EXPECT_EQ(j["processed_files"], 1);
            EXPECT_EQ(j["processed_bytes"], 100);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FaultFs, ShareStall,
    ::testing::Values(StallCase{"StartDirectoryOpen", "op=opendir,path=/,stall", true},
                      StallCase{"SubdirectoryOpenInTheSurvey", "op=opendir,path=/sub/deeper,stall", false},
                      StallCase{"ListingPartWay", "op=readdir,path=/sub,after=3,stall", false},
                      StallCase{"ReadAfterPartOfTheFile", "op=read,path=/sub/b.bin,after=131070,stall", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvick::test
