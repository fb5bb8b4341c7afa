// morvick-cli on real shares over loopback: the survey's counts and bytes,
// and the read test's, are those of the tree the server serves, exactly.

#include "tests/shares/share_tests_common.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

class ShareCounts : public ::testing::TestWithParam<ShareKind> {};

TEST_P(ShareCounts, CountsAndBytesAreThoseOfTheServedTree) {
    TempTree source, scratch;
    buildCountsTree(source);
    const TreeCounts want = countTree(source.root());
    const auto share = startShare(GetParam(), source.root(), scratch.root());
    MORVICK_SKIP_UNLESS_UP(share);

    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--json", share->root()}, 120s);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const nlohmann::json j = parseJson(r.out);
    EXPECT_EQ(j.value("partial", true), false);
    EXPECT_EQ(j.value("total_files", -1), want.files);
    EXPECT_EQ(j.value("total_bytes", -1), want.bytes);
    EXPECT_EQ(j.value("total_dirs", -1), want.dirs);
    EXPECT_EQ(j.value("processed_files", -1), want.files);
    EXPECT_EQ(j.value("processed_bytes", -1), want.bytes);
    EXPECT_EQ(j.value("processed_dirs", -1), want.dirs);
    // Every share here is served through FUSE: the method says so, and a
    // cache warning, when there is one, says the server's cache is unseen.
    ASSERT_TRUE(j["method"].is_object());
    EXPECT_EQ(j["method"]["remote"], true) << j["method"].dump();
    EXPECT_EQ(j["method"].value("fs_type", "").rfind("fuse", 0), 0u) << j["method"].dump();
    if (j.contains("cache_warning")) {
        EXPECT_NE(j["cache_warning"].get<std::string>().find("the server's own cache cannot be seen from here"),
                  std::string::npos);
    }
}

// A user who links to the share reads the share: its mount is the method's,
// not the mount of the folder that holds the link.
TEST_P(ShareCounts, ALinkToTheShareIsDescribedAsTheShare) {
    TempTree source, scratch, linkHome;
    buildCountsTree(source);
    const auto share = startShare(GetParam(), source.root(), scratch.root());
    MORVICK_SKIP_UNLESS_UP(share);
    const std::string link = linkHome.symlink(share->root(), "share");

    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--json", link}, 120s);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parseJson(r.out);
    ASSERT_TRUE(j["method"].is_object());
    EXPECT_EQ(j["method"]["remote"], true) << j["method"].dump();
    const std::string type = j["method"].value("fs_type", "");
    EXPECT_EQ(type.rfind("fuse", 0), 0u) << j["method"].dump();
    if (GetParam() == ShareKind::Ssh || GetParam() == ShareKind::SshDelayed) {
        EXPECT_EQ(type, "fuse.sshfs");
    }
    // smbnetfs serves its shares below its mount point.
    const std::string point = j["method"].value("mount_point", "");
    EXPECT_FALSE(point.empty()) << j["method"].dump();
    EXPECT_EQ(share->root().rfind(point, 0), 0u) << share->root() << " is not on " << point;
    if (GetParam() != ShareKind::Smb) {
        EXPECT_EQ(point, share->root());
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, ShareCounts,
                         ::testing::Values(ShareKind::Ssh, ShareKind::SshDelayed, ShareKind::Smb, ShareKind::Fault),
                         [](const auto& info) { return kindName(info.param); });

}  // namespace
}  // namespace morvick::test
