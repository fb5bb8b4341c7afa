// --max-time on a share whose every read (or every look-up) answers late:
// the run ends at the limit, survey included, with a report of what was
// read that says so, and exit 0. Each share's calls are slowed so that the
// whole run would take five times the limit or more; no test bound is
// tighter than that, so a loaded machine only widens the margin.

#include "tests/shares/share_tests_common.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

constexpr int kFiles = 50;

struct LimitCase {
    const char* name;
    const char* rule;   // what the share slows, 200 ms a call
    bool testStarts;    // the limit comes in the read test (else in the survey)
    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class ShareTimeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ShareTimeLimit, EndsAtTheLimitWithWhatWasRead) {
    const LimitCase& c = GetParam();
    TempTree source, scratch;
    for (int i = 0; i < kFiles; ++i) source.fileOfSize("d/f" + std::to_string(i) + ".bin", 1000);
    auto fs = std::make_unique<FaultFs>(source.root(), scratch.root(), std::vector<std::string>{c.rule});
    MORVICK_SKIP_UNLESS_UP(fs);

    // kFiles calls of 200 ms: at least 10 s, against a limit of 2 s.
    for (const bool json : {true, false}) {
        std::vector<std::string> argv{MORVICK_CLI_PATH, "--max-time", "2s", fs->root()};
        if (json) argv.insert(argv.begin() + 1, "--json");
        ChildProcess cli(argv);
        const ChildOutcome r = cli.finish(60s);
        ASSERT_FALSE(r.timedOut) << "the run went on past its limit";
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (json) {
            const nlohmann::json j = parseJson(r.out);
            EXPECT_EQ(j.value("partial", false), true);
            EXPECT_EQ(j.value("stopped", std::string()), "time limit");
            EXPECT_EQ(j.value("failures", -1), 0);
            EXPECT_EQ(j["elapsed_ms"].is_null(), !c.testStarts) << j.dump();
            if (c.testStarts) {
                EXPECT_EQ(j.value("total_files", -1), kFiles);
                EXPECT_LT(j.value("processed_files", kFiles), kFiles);
            } else {
                EXPECT_LT(j.value("total_files", kFiles), kFiles);
            }
            continue;
        }
        const std::string said = c.testStarts ? "stopped at the time limit after " : "stopped at the time limit during the survey";
        EXPECT_NE(r.out.find("Run:            " + said), std::string::npos) << r.out;
        // The figures over what was read, and no estimate of the whole.
        if (c.testStarts) {
            EXPECT_NE(r.out.find("\nSpeed:          "), std::string::npos) << r.out;
            const std::size_t total = r.out.find("\nTotal:");
            ASSERT_NE(total, std::string::npos);
            const std::string row = r.out.substr(total + 1, r.out.find('\n', total + 1) - total - 1);
            EXPECT_EQ(row.substr(row.size() - 2), " -") << row;
        }
        EXPECT_NE(r.out.find("\n                " + said), std::string::npos) << "the summary says it: " << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShareTimeLimit,
    ::testing::Values(LimitCase{"InTheReadTest", "op=read,delay=200", true},
                      LimitCase{"InTheSurvey", "op=stat,delay=200", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvick::test
