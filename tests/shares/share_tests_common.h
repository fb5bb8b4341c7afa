#pragma once
// What the share tests share: the fixture trees, the share kinds as a test
// parameter, and running morvick-cli on a share.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/cli/child_process.h"
#include "tests/shares/share_fixture.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {

// SshDelayed: sshfs through morvick-latency-proxy, kShareDelayMs each way.
enum class ShareKind { Ssh, SshDelayed, Smb, Fault };

inline constexpr double kShareDelayMs = 1.0;

inline std::string kindName(ShareKind k) {
    switch (k) {
        case ShareKind::Ssh: return "Sshfs";
        case ShareKind::SshDelayed: return "SshfsDelayed";
        case ShareKind::Smb: return "Smbnetfs";
        case ShareKind::Fault: return "FaultFs";
    }
    return "?";
}

inline void PrintTo(ShareKind k, std::ostream* os) { *os << kindName(k); }

inline std::unique_ptr<Share> startShare(ShareKind k, const std::string& source, const std::string& scratch,
                                         const std::vector<std::string>& rules = {}) {
    switch (k) {
        case ShareKind::Ssh: return std::make_unique<SshShare>(source, scratch);
        case ShareKind::SshDelayed: return std::make_unique<SshShare>(source, scratch, kShareDelayMs);
        case ShareKind::Smb: return std::make_unique<SmbShare>(source, scratch);
        case ShareKind::Fault: return std::make_unique<FaultFs>(source, scratch, rules);
    }
    return nullptr;
}

// Skips the test with the share's reason when it could not be started.
#define MORVICK_SKIP_UNLESS_UP(share)                                                        \
    do {                                                                                     \
        if (!(share)->unavailable().empty()) GTEST_SKIP() << (share)->unavailable();         \
    } while (0)

// Counts of a tree as the walks count them: files (every regular file) and
// their bytes, and the directories below the root.
struct TreeCounts {
    std::int64_t files = 0, bytes = 0, dirs = 0;
};

inline TreeCounts countTree(const std::string& root) {
    namespace fs = std::filesystem;
    TreeCounts c;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_directory()) ++c.dirs;
        else if (e.is_regular_file()) {
            ++c.files;
            c.bytes += static_cast<std::int64_t>(e.file_size());
        }
    }
    return c;
}

inline nlohmann::json parseJson(const std::string& text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << text;
        return nlohmann::json::object();
    }
}

// Every file size that a read might get wrong: none, one, a read's worth
// and one more, several reads with a part left, in three levels.
inline void buildCountsTree(TempTree& t) {
    t.fileOfSize("empty.bin", 0);
    t.fileOfSize("one.txt", 1);
    t.fileOfSize("read.bin", 65535);
    t.fileOfSize("read-and-one.bin", 65536);
    t.fileOfSize(".hidden", 300);
    t.fileOfSize("a/several.bin", 200001);
    t.fileOfSize("a/b/deep.txt", 4097);
    t.fileOfSize("a/b/c/deeper.txt", 12);
    t.dir("a/empty-dir");
    t.dir(".hidden-dir");
    t.fileOfSize(".hidden-dir/in.bin", 77);
    for (int i = 0; i < 30; ++i) t.fileOfSize("many/f" + std::to_string(i) + ".dat", 1000 + i);
}

}  // namespace morvick::test
