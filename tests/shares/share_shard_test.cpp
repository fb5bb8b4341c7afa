// Shards on a real share: seven hosts' shards of a tree served over sshfs
// read every file exactly once between them, and add up to a whole run.

#include <fstream>
#include <map>
#include <sstream>

#include "tests/shares/share_tests_common.h"
#include "text/csv.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

// Reads the file whole and in binary, so the CSV's bytes come back as the run wrote them.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ShareShards, SevenShardsOverSshfsReadEachFileOnceAndAddUpToTheWhole) {
    TempTree source, scratch, logs;
    std::map<std::string, std::int64_t> sizes;  // relative path -> size
    // The 10,000 paths spread over 89 directories by i % 89. Every 17th name takes the prefix with
    // spaces and high bytes instead of "f", so shards must handle such names. Sizes i % 29 run
    // from 0 to 28 bytes, so some files are empty; for example, i = 34 gives d34 and 6 bytes.
    for (int i = 0; i < 10000; ++i) {
        const std::string rel = "d" + std::to_string(i % 89) + "/" + (i % 17 == 0 ? "n \xc3\xa9 " : "f") +
                                std::to_string(i);
        source.fileOfSize(rel, i % 29);
        sizes[rel] = i % 29;
    }
    const auto share = startShare(ShareKind::Ssh, source.root(), scratch.root());
    MORVICK_SKIP_UNLESS_UP(share);
    const std::string root = share->root() + "/";

    // An unsharded run over the same share gives the figures that the seven shards' sums are held
    // to.
    const ChildOutcome whole = runChild({MORVICK_CLI_PATH, "--quiet", "--json", share->root()}, 300s);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const nlohmann::json w = parseJson(whole.out);
    ASSERT_EQ(w["processed_files"], 10000);

    std::int64_t files = 0, bytes = 0, totalFiles = 0, totalBytes = 0;
    std::map<std::string, int> readBy;
    // Shard s of 7 writes one row per file it read to its own CSV, so each shard's set of files
    // can be checked apart from its counts.
    for (int s = 0; s < 7; ++s) {
        const std::string csv = logs.path("s" + std::to_string(s) + ".csv");
        const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--quiet", "--json", "--shard", std::to_string(s) + "/7",
                                         "--files", csv, share->root()},
                                        300s);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json j = parseJson(r.out);
        files += j["processed_files"].get<std::int64_t>();
        bytes += j["processed_bytes"].get<std::int64_t>();
        totalFiles += j["total_files"].get<std::int64_t>();
        totalBytes += j["total_bytes"].get<std::int64_t>();
        const auto rows = parseCsv(contents(csv));
        ASSERT_TRUE(rows.has_value());
        // Row 0 is the header and is skipped. Column 0 holds the absolute path on the share and
        // column 1 the size read.
        for (std::size_t i = 1; i < rows->size(); ++i) {
            const std::string& path = (*rows)[i][0];
            // rfind(root, 0) == 0 is a starts-with test. The "/" appended to root makes substr
            // leave the bare relative path used as the key in sizes.
            ASSERT_EQ(path.rfind(root, 0), 0u) << path;
            const std::string rel = path.substr(root.size());
            // emplace fails when the path is already keyed, which means an earlier shard read it
            // too.
            EXPECT_TRUE(readBy.emplace(rel, s).second) << rel << " read twice";
            EXPECT_EQ(std::stoll((*rows)[i][1]), sizes[rel]) << rel;
        }
    }
    // There are no duplicates, so equal counts mean every file was read by exactly one shard.
    EXPECT_EQ(readBy.size(), sizes.size());
    EXPECT_EQ(files, w["processed_files"].get<std::int64_t>());
    EXPECT_EQ(bytes, w["processed_bytes"].get<std::int64_t>());
    EXPECT_EQ(totalFiles, w["total_files"].get<std::int64_t>());
    EXPECT_EQ(totalBytes, w["total_bytes"].get<std::int64_t>());
}

}  // namespace
}  // namespace morvick::test
