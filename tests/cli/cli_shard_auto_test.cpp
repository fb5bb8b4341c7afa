// --shard auto: the shard from the variables of the launcher that started the
// program, the innermost launcher first, and a refusal that names what is
// missing or wrong.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/fleet_options.h"
#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;
using Env = std::map<std::string, std::string>;

// Holds what one call of cli::shardFromLauncher gives back: the refusal text (empty when a shard
// was found), the launcher variables it used, and the shard itself.
struct Found {
    std::string error, from;
    ShardPart part;
};

// The host defaults to "node7", so a host list without MORVICK_SHARD_HOST is matched against that
// name; for example "node3,node7,node9" gives index 1 of 3.
Found lookUp(const Env& vars, const std::string& host = "node7") {
    Found f;
    // Each case sees only its own map, never the process environment. A name that is absent gives
    // nullopt, which is not the same as a name set to "": the empty OMPI_COMM_WORLD_RANK case is
    // refused for its value, not reported as missing.
    const cli::EnvLookup env = [&vars](const char* name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // The shard and the variable names come back through the two pointers. The return value is the
    // error, where an empty string means success.
    f.error = cli::shardFromLauncher(env, host, &f.part, &f.from);
    return f;
}

TEST(ShardAuto, EachLauncherGivesItsShardAndSaysWhichVariablesItUsed) {
    struct Case {
        const char* what;
        Env vars;
        std::uint32_t index, count;
        const char* from;
    };
    // "clush, named host" shows that spaces, tabs and newlines separate host names too, so " h0
    // h1\th2\n" holds three names and h2 is index 2 of 3. "the largest" sits on the upper bound:
    // 9999 of 10000 passes, while a size of 10001 is refused below.
    const Case cases[] = {
        {"srun", {{"SLURM_PROCID", "2"}, {"SLURM_NTASKS", "3"}}, 2, 3, "SLURM_PROCID/SLURM_NTASKS"},
        {"Open MPI", {{"OMPI_COMM_WORLD_RANK", "0"}, {"OMPI_COMM_WORLD_SIZE", "4"}}, 0, 4,
         "OMPI_COMM_WORLD_RANK/OMPI_COMM_WORLD_SIZE"},
        {"MPICH", {{"PMI_RANK", "5"}, {"PMI_SIZE", "6"}}, 5, 6, "PMI_RANK/PMI_SIZE"},
        {"Indexed Job", {{"JOB_COMPLETION_INDEX", "1"}, {"MORVICK_SHARD_COUNT", "2"}}, 1, 2,
         "JOB_COMPLETION_INDEX/MORVICK_SHARD_COUNT"},
        // mpirun in a Slurm batch job: every rank inherits the job's
        // SLURM_PROCID=0, and only MPI's rank tells them apart.
        {"mpirun inside sbatch",
         {{"SLURM_PROCID", "0"}, {"SLURM_NTASKS", "4"}, {"OMPI_COMM_WORLD_RANK", "3"}, {"OMPI_COMM_WORLD_SIZE", "4"}},
         3, 4, "OMPI_COMM_WORLD_RANK/OMPI_COMM_WORLD_SIZE"},
        {"pdsh, host name", {{"MORVICK_SHARD_HOSTS", "node3,node7,node9"}}, 1, 3, "MORVICK_SHARD_HOSTS/host name"},
        {"clush, named host",
         {{"MORVICK_SHARD_HOSTS", " h0  h1\th2\n"}, {"MORVICK_SHARD_HOST", "h2"}}, 2, 3,
         "MORVICK_SHARD_HOSTS/MORVICK_SHARD_HOST"},
        {"one task", {{"SLURM_PROCID", "0"}, {"SLURM_NTASKS", "1"}}, 0, 1, "SLURM_PROCID/SLURM_NTASKS"},
        {"the largest", {{"PMI_RANK", "9999"}, {"PMI_SIZE", "10000"}}, 9999, 10000, "PMI_RANK/PMI_SIZE"},
    };
    for (const Case& c : cases) {
        const Found f = lookUp(c.vars);
        // Every expectation streams c.what, so a failure names the launcher case that broke.
        EXPECT_EQ(f.error, "") << c.what;
        EXPECT_EQ(f.part.index, c.index) << c.what;
        EXPECT_EQ(f.part.count, c.count) << c.what;
        EXPECT_EQ(f.from, c.from) << c.what;
    }
}

TEST(ShardAuto, RefusesByNameWhatIsMissingOrNoShard) {
    struct Case {
        Env vars;
        std::vector<std::string> said;  // each in the message
    };
    // The empty map must name each launcher's index variable and point to --shard I/N. "3 and 3"
    // breaks 0 <= I < N. The escape byte in SLURM_PROCID is expected to be quoted back as '?'. The
    // host-list cases cover a name not in the list, a duplicate name and a list that holds only
    // separators.
    const Case cases[] = {
        {{}, {"none of the launchers' variables is set", "SLURM_PROCID", "OMPI_COMM_WORLD_RANK", "PMI_RANK",
              "JOB_COMPLETION_INDEX", "MORVICK_SHARD_HOSTS", "--shard I/N"}},
        {{{"SLURM_PROCID", "1"}}, {"SLURM_PROCID is set but SLURM_NTASKS is not"}},
        {{{"JOB_COMPLETION_INDEX", "1"}}, {"MORVICK_SHARD_COUNT is not", "completions"}},
        {{{"SLURM_PROCID", "3"}, {"SLURM_NTASKS", "3"}}, {"SLURM_PROCID='3' and SLURM_NTASKS='3'", "0 <= I < N"}},
        {{{"PMI_RANK", "-1"}, {"PMI_SIZE", "2"}}, {"PMI_RANK='-1'"}},
        {{{"PMI_RANK", "0"}, {"PMI_SIZE", "10001"}}, {"PMI_SIZE='10001'"}},
        {{{"OMPI_COMM_WORLD_RANK", ""}, {"OMPI_COMM_WORLD_SIZE", "2"}}, {"OMPI_COMM_WORLD_RANK=''"}},
        {{{"SLURM_PROCID", "1\x1b[2J"}, {"SLURM_NTASKS", "2"}}, {"SLURM_PROCID='1?[2J'"}},
        {{{"MORVICK_SHARD_HOSTS", "a,b"}}, {"'node7' (the host's name), is not among the 2 of MORVICK_SHARD_HOSTS"}},
        {{{"MORVICK_SHARD_HOSTS", "a,b"}, {"MORVICK_SHARD_HOST", "c"}}, {"'c' (MORVICK_SHARD_HOST)"}},
        {{{"MORVICK_SHARD_HOSTS", "a,b,a"}}, {"names 'a' twice"}},
        {{{"MORVICK_SHARD_HOSTS", " , "}}, {"names no host"}},
    };
    for (const Case& c : cases) {
        const Found f = lookUp(c.vars);
        // An ASSERT failure returns from the whole test body, so the cases after an accepted one
        // are not checked.
        ASSERT_NE(f.error, "") << testing::PrintToString(c.vars);
        // rfind with position 0 only matches at the very start, so every refusal must begin with
        // "--shard auto: ".
        EXPECT_EQ(f.error.rfind("--shard auto: ", 0), 0u) << f.error;
        // Each fragment only has to appear somewhere in the message; their order is not checked.
        for (const std::string& s : c.said) EXPECT_NE(f.error.find(s), std::string::npos) << s << " not in: " << f.error;
    }
}

// Run as a launcher runs it: the shard and where it came from in the
// report, and a refusal as a usage error.
TEST(ShardAuto, TheReportSaysWhichLauncherGaveTheShard) {
    // If the test process already has one of these set, the children could see it beside the
    // variables given below, so the test is skipped rather than run.
    for (const char* v : {"OMPI_COMM_WORLD_RANK", "PMI_RANK", "SLURM_PROCID", "JOB_COMPLETION_INDEX",
                          "MORVICK_SHARD_HOSTS"})
        if (std::getenv(v)) GTEST_SKIP() << "the tests run under a launcher that sets " << v;
    TempTree tree;
    tree.file("a.txt", "0123456789");
    tree.file("b.txt", "01234");
    ChildProcess run({MORVICK_CLI_PATH, "--quiet", "--json", "--shard", "auto", tree.root()}, {},
                     {{"SLURM_PROCID", "1"}, {"SLURM_NTASKS", "2"}});
    const ChildOutcome r = run.finish(60s);
    // Exit 0 or 1 passes here; a refusal exits 2, as the last run checks.
    ASSERT_LE(r.exitCode, 1) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["shard"]["index"], 1);
    EXPECT_EQ(j["shard"]["count"], 2);
    EXPECT_EQ(j["shard_from"], "SLURM_PROCID/SLURM_NTASKS");

    ChildProcess text({MORVICK_CLI_PATH, "--quiet", "--shard", "auto", tree.root()}, {},
                      {{"PMI_RANK", "0"}, {"PMI_SIZE", "2"}});
    const ChildOutcome t = text.finish(60s);
    EXPECT_NE(t.out.find("Shard from:     PMI_RANK/PMI_SIZE (--shard auto)"), std::string::npos) << t.out;

    ChildProcess none({MORVICK_CLI_PATH, "--quiet", "--shard", "auto", tree.root()});
    const ChildOutcome n = none.finish(60s);
    EXPECT_EQ(n.exitCode, 2);
    // The CLI prefixes its refusal with the program name and writes it to stderr, leaving stdout
    // empty.
    EXPECT_EQ(n.err.rfind("morvick-cli: --shard auto: none of the launchers' variables is set", 0), 0u) << n.err;
    EXPECT_TRUE(n.out.empty()) << n.out;
}

}  // namespace
}  // namespace morvick::test
