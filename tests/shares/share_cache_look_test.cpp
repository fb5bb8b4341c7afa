// The look at the page cache on a share asks its server nothing: on
// morvick-fault-fs, whose files are opened for direct I/O (no mapping to be
// had, so the look cannot fall back on mincore), no call of the run reaches
// the daemon that the look made.

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "tests/shares/share_tests_common.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(ShareCacheLook, LooksAtEveryFileWithoutAStatfsOfTheShare) {
    TempTree source, scratch;
    // More small files than are looked at each before sampling begins, in
    // a few folders, and a large one, looked at in ranges.
    for (int i = 0; i < 300; ++i) source.fileOfSize("d" + std::to_string(i % 3) + "/f" + std::to_string(i), 100 + i);
    source.fileOfSize("large.bin", 5 << 20);
    FaultFs fs(source.root(), scratch.root(), {"op=statfs,note", "op=stat,path=/no-such-marker,note"});
    MORVICK_SKIP_UNLESS_UP(&fs);

    const ChildOutcome r = runChild({MORVICK_CLI_PATH, "--json", fs.root()}, 120s);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parseJson(r.out);
    EXPECT_EQ(j.value("processed_files", -1), 301);
    // The look was made, file by file, and found what a direct-I/O FUSE file
    // holds in this machine's cache: nothing.
    ASSERT_TRUE(j["cache"].is_object()) << r.out;
    EXPECT_GE(j["cache"].value("looked_files", 0), 257) << j["cache"].dump();
    EXPECT_EQ(j["cache"].value("unknown_files", -1), 0) << j["cache"].dump();
    EXPECT_EQ(j["cache"].value("cached_bytes", -1), 0) << j["cache"].dump();

    // A statfs of the test's own, then a look-up that only the test makes:
    // once the daemon has noted the look-up, it has noted every statfs
    // before it, the run's included.
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(fs.root().c_str(), &vfs), 0);
    struct stat st {};
    EXPECT_NE(::stat((fs.root() + "/no-such-marker").c_str(), &st), 0);
    ASSERT_TRUE(fs.waitForSaid("called stat /no-such-marker", 30000)) << fs.said();
    // Beside the test's own, the run may ask the share's file system once
    // (the kernel-file check, once a device and run); never once a file.
    EXPECT_LE(occurrences(fs.said(), "called statfs"), 2u) << "the run's statfs calls reached the share:\n"
                                                           << fs.said().substr(0, 2000);
}

}  // namespace
}  // namespace morvick::test
