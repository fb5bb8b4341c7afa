// --shard I/N: N hosts that each take one shard read every file of the tree
// exactly once between them, and their totals add up to one whole run's.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"
#include "text/csv.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

// The file is opened in binary mode, so the CSV bytes, including the UTF-8 names, come back
// unchanged.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A parse failure records a non-fatal failure together with the raw output and returns null JSON,
// so the rest of the test still runs.
nlohmann::json parsed(const std::string& out) {
    try {
        return nlohmann::json::parse(out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << out;
        return {};
    }
}

// The bad inputs cover an index equal to or above the count, a count of 0, missing parts, signs,
// stray spaces or letters, three parts, the empty string, and 10001, which is above the cap. Among
// the good inputs, "06/7" shows that a leading zero is accepted.
TEST(CliShard, BadShardsAreUsageErrorsThatSayTheRule) {
    TempTree tree;
    tree.file("a.txt", "a");
    for (const char* bad : {"7/7", "8/7", "0/0", "1", "/3", "2/", "-1/3", "1/-3", "a/3", "1/3x", "0/10001",
                            "1 /3", "+1/3", "1/3/5", ""}) {
        const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--quiet", "--shard", bad, tree.root()});
        EXPECT_EQ(r.exitCode, 2) << "'" << bad << "': " << r.err;
        // Every refusal must state the rule itself, whatever was wrong.
        EXPECT_NE(r.err.find("0 <= I < N <= 10000"), std::string::npos) << "'" << bad << "': " << r.err;
        EXPECT_TRUE(r.out.empty()) << bad;
    }
    for (const char* good : {"0/1", "9999/10000", "06/7"}) {
        const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--quiet", "--shard", good, tree.root()});
        EXPECT_EQ(r.exitCode, 0) << good << ": " << r.err;
    }
}

struct Totals {
    std::int64_t totalFiles = 0, totalBytes = 0, processedFiles = 0, processedBytes = 0;
    // The defaulted == compares all four fields, which lets the summed shards be checked against
    // the whole run in one expectation.
    bool operator==(const Totals&) const = default;
};

Totals totalsOf(const nlohmann::json& j) {
    return {j["total_files"].get<std::int64_t>(), j["total_bytes"].get<std::int64_t>(),
            j["processed_files"].get<std::int64_t>(), j["processed_bytes"].get<std::int64_t>()};
}

// This lets gtest print both Totals when EXPECT_EQ(summed, wholeTotals) fails.
std::ostream& operator<<(std::ostream& o, const Totals& t) {
    return o << t.totalFiles << " files, " << t.totalBytes << " b; processed " << t.processedFiles << " files, "
             << t.processedBytes << " b";
}

TEST(CliShard, SevenShardsOfTenThousandFilesReadEachFileOnceAndAddUpToTheWhole) {
    TempTree tree;
    TempTree out;
    std::map<std::string, std::int64_t> sizes;  // every file of the tree
    // For i = 143, the name is "d46/x y é143.bin", because 143 % 13 == 0. It then becomes
    // "deep/3/d46/x y é143.bin", because 143 % 11 == 0. Its size is 143 % 37 = 32 bytes. Sizes run
    // from 0 to 36, so some files are empty.
    for (int i = 0; i < 10000; ++i) {
        // Sizes differ, so that a file read twice and one left out cannot
        // cancel out in the bytes; a few names are awkward.
        std::string name = "d" + std::to_string(i % 97) + "/" + (i % 13 == 0 ? "x y \xc3\xa9" : "f") +
                           std::to_string(i) + ".bin";
        if (i % 11 == 0) name = "deep/" + std::to_string(i % 5) + "/" + name;
        // The map is keyed by the string fileOfSize returns, which must match the path column of
        // the --files CSV.
        sizes[tree.fileOfSize(name, i % 37)] = i % 37;
    }
    const ChildOutcome whole = runChild({MORVICK_CLI_PATH, "--quiet", "--json", tree.root()}, 120s);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const nlohmann::json wholeJson = parsed(whole.out);
    const Totals wholeTotals = totalsOf(wholeJson);
    ASSERT_EQ(wholeTotals.processedFiles, 10000);
    // A run without --shard must report a null shard.
    EXPECT_TRUE(wholeJson["shard"].is_null());

    constexpr int kShards = 7;
    Totals summed;
    std::map<std::string, int> readBy;  // path -> shard
    for (int s = 0; s < kShards; ++s) {
        const std::string files = out.path("shard" + std::to_string(s) + ".csv");
        const std::string shard = std::to_string(s) + "/" + std::to_string(kShards);
        const ChildOutcome r =
            runChild({MORVICK_CLI_PATH, "--quiet", "--json", "--shard", shard, "--files", files, tree.root()}, 120s);
        ASSERT_EQ(r.exitCode, 0) << shard << ": " << r.err;
        const nlohmann::json j = parsed(r.out);
        const Totals t = totalsOf(j);
        EXPECT_EQ(j["shard"], (nlohmann::json{{"index", s}, {"count", kShards}, {"hash", "fnv1a-64"}}));
        EXPECT_EQ(j["method"]["shard_hash"], "fnv1a-64");
        // Every directory is listed by every shard.
        EXPECT_EQ(j["total_dirs"], wholeJson["total_dirs"]) << shard;
        // A shard's totals count only the files its hash assigns to it, so each shard must process
        // everything it counts.
        EXPECT_EQ(t.totalFiles, t.processedFiles) << shard;
        // Far from all or none: the hash spreads the files.
        EXPECT_GT(t.processedFiles, 10000 / kShards / 2) << shard;
        EXPECT_LT(t.processedFiles, 10000 / kShards * 2) << shard;
        summed.totalFiles += t.totalFiles;
        summed.totalBytes += t.totalBytes;
        summed.processedFiles += t.processedFiles;
        summed.processedBytes += t.processedBytes;

        const auto rows = parseCsv(contents(files));
        ASSERT_TRUE(rows.has_value()) << files;
        // The CSV holds one header row plus one row per processed file.
        ASSERT_EQ(static_cast<std::int64_t>(rows->size()), t.processedFiles + 1) << shard;
        for (std::size_t i = 1; i < rows->size(); ++i) {
            const std::string& path = (*rows)[i][0];
            // emplace keeps the first shard for a path, so a second read fails and names both
            // shards.
            const auto [at, fresh] = readBy.emplace(path, s);
            EXPECT_TRUE(fresh) << path << " read by shards " << at->second << " and " << s;
            EXPECT_EQ(sizes.count(path), 1u) << path << " is no file of the tree";
            EXPECT_EQ(std::stoll((*rows)[i][1]), sizes[path]) << path;
        }
    }
    // The shards split the tree, so their four sums must equal the unsharded run exactly.
    EXPECT_EQ(summed, wholeTotals);
    EXPECT_EQ(readBy.size(), sizes.size());
    // Together with the size check above, this proves every file was read by exactly one shard.
    for (const auto& [path, size] : sizes) EXPECT_EQ(readBy.count(path), 1u) << path << " was read by no shard";
}

TEST(CliShard, TheTextReportSaysWhichShardAndByWhatHash) {
    TempTree tree;
    tree.file("a.txt", "a");
    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--quiet", "--shard", "3/7", tree.root()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Shard:          shard 3 of 7 ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FNV-1a 64"), std::string::npos) << r.out;
    const ChildOutcome whole = runChild({MORVICK_CLI_PATH, "--quiet", tree.root()});
    // The text report has no Shard line at all when --shard is not given.
    EXPECT_EQ(whole.out.find("Shard:"), std::string::npos) << whole.out;
}

}  // namespace
}  // namespace morvick::test
