// The method block: which mount holds the start directory, which file
// systems count as remote, which mount options bear on caching, and the
// start time's form.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "display/run_method.h"
#include "display/run_report.h"
#include "platform/host_info.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"

namespace morvick {
namespace {

TEST(RunMethod, MountOfTakesTheLongestWholeRoot) {
    const std::vector<platform::MountedVolume> table = {
        {"/", "/dev/sda1", "ext4", "rw"},
        {"/mnt/a", "srv:/x", "nfs4", "rw,vers=4.2"},
        {"/mnt/a/b", "//srv/y", "cifs", "rw,cache=strict"},
        {"/mnt/a", "over", "fuse.sshfs", "rw"},  // mounted over the first /mnt/a
    };
    struct Case {
        const char* dir;
        const char* source;
    };
    for (const Case& c : {Case{"/home/u", "/dev/sda1"}, Case{"/mnt/a", "over"}, Case{"/mnt/a/", "over"},
                          Case{"/mnt/ab", "/dev/sda1"}, Case{"/mnt/a/b/c", "//srv/y"}, Case{"/mnt/a/bc", "over"}}) {
        const platform::MountedVolume* v = mountOf(c.dir, table);
        ASSERT_NE(v, nullptr) << c.dir;
        EXPECT_EQ(v->source, c.source) << c.dir;
    }
    EXPECT_EQ(mountOf("/x", {{"/mnt", "d", "ext4", ""}}), nullptr);
}

TEST(RunMethod, RemoteFileSystemsAndTheirCacheOptions) {
    for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "fuseblk", "9p", "network"})
        EXPECT_TRUE(isRemoteFileSystem(t)) << t;
    for (const char* t : {"ext4", "xfs", "btrfs", "tmpfs", "zfs", "", "nfsd"}) EXPECT_FALSE(isRemoteFileSystem(t)) << t;

    using Options = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(cacheMountOptions("rw,relatime,vers=3.1.1,cache=strict,username=u,actimeo=1,noac,rsize=4194304"),
              (Options{{"vers", "3.1.1"}, {"cache", "strict"}, {"actimeo", "1"}, {"noac", ""}}));
    EXPECT_EQ(cacheMountOptions("rw,nosuid,acregmin=3,acdirmax=60,lookupcache=pos,fsc"),
              (Options{{"acregmin", "3"}, {"acdirmax", "60"}, {"lookupcache", "pos"}, {"fsc", ""}}));
    EXPECT_EQ(cacheMountOptions(""), Options{});
    EXPECT_EQ(cacheMountOptions("cachefoo=1,xvers=2"), Options{});
}

// The report says what it cannot look into: rclone's own disk cache, and
// any FUSE client's; nothing for kernel file systems, whose page cache is
// looked at.
TEST(RunMethod, FuseClientsOwnCachesAreNamed) {
    struct Case {
        const char* type;
        const char* said;  // "" for no note
    };
    for (const Case& c : {Case{"fuse.rclone", "rclone's mount: with --vfs-cache-mode full"},
                          Case{"fuse.sshfs", "a FUSE client: a cache of its own"}, Case{"fuse", "a FUSE client"},
                          Case{"fuseblk", "a FUSE client"}, Case{"fuse.smbnetfs", "a FUSE client"},
                          Case{"ext4", ""}, Case{"nfs4", ""}, Case{"cifs", ""}, Case{"", ""},
                          Case{"rclone", ""}}) {
        const std::string note = clientCacheNote(c.type);
        if (*c.said == 0)
            EXPECT_EQ(note, "") << c.type;
        else
            EXPECT_EQ(note.rfind(c.said, 0), 0u) << c.type << ": " << note;
    }
    RunResult r;
    r.method.readSize = 65535;
    r.method.fsType = "fuse.rclone";
    r.method.mountSource = "share:";
    r.method.mountPoint = "/mnt/share";
    const std::string text = methodText(r);
    EXPECT_NE(text.find("\nClient cache:   rclone's mount: "), std::string::npos) << text;
    EXPECT_EQ(methodJson(r)["client_cache"], clientCacheNote("fuse.rclone"));
    r.method.fsType = "ext4";
    EXPECT_EQ(methodText(r).find("Client cache"), std::string::npos);
    EXPECT_TRUE(methodJson(r)["client_cache"].is_null());
}

TEST(RunMethod, DescribedRunCarriesItsMethod) {
    // A folder as this system names it ("/tmp/…", "C:\\…"), on some mount.
    test::TempTree tree;
    RunResult r;
    r.startDir = tree.root();
    r.masks = {"*.txt", "*.bin"};
    r.recursive = false;
    r.cold = true;
    describeMethod(r);
    {
        // The mount is the worker's to find, as its run begins.
        RunSession run;
        TWorkThread& w = test::started(run, tree.root(), {"no-such-name"}, false);
        EXPECT_TRUE(test::runSurvey(w));
        collectFinal(w, r);
    }
    const nlohmann::json m = reportObject(r)["method"];
    EXPECT_EQ(m["read_size"], 65535);
    EXPECT_EQ(m["cache"], "cold");
    EXPECT_EQ(m["masks"], (nlohmann::json{"*.txt", "*.bin"}));
    EXPECT_EQ(m["recursive"], false);
    // A type of its own mount, whose point leads the folder's real path.
    ASSERT_TRUE(m["fs_type"].is_string()) << m.dump();
    EXPECT_NE(m["fs_type"], "") << m.dump();
    ASSERT_TRUE(m["mount_point"].is_string()) << m.dump();
    const auto u8 = std::filesystem::canonical(std::filesystem::u8path(tree.root())).u8string();
    const std::string real(u8.begin(), u8.end());
    const std::string point = m["mount_point"];
    EXPECT_EQ(real.compare(0, point.size(), point), 0) << real << " is not on " << point;
    EXPECT_TRUE(m["version"].get<std::string>().rfind("1.", 0) == 0) << m.dump();
    const std::string started = m["started"];
    EXPECT_TRUE(std::regex_match(started, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << started;
    const std::string text = textReport(r);
    EXPECT_NE(text.find("\nRead size:      65535 bytes a read\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nStarted:        " + started + "\n"), std::string::npos) << text;
}

TEST(RunMethod, LocalTimeTextOfAKnownMoment) {
    // 2001-09-09T01:46:40Z; whatever the zone, the fields and the offset agree.
    const std::string t = platform::localTimeText(1'000'000'000);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(t, m, std::regex(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)([+-])(\d\d):(\d\d))")))
        << t;
    const long offset = (m[7] == "-" ? -1 : 1) * (std::stol(m[8]) * 3600 + std::stol(m[9]) * 60);
    const long localSeconds = (std::stol(m[3]) - 9) * 86400 + std::stol(m[4]) * 3600 + std::stol(m[5]) * 60 +
                              std::stol(m[6]);
    EXPECT_EQ(localSeconds - offset, 1 * 3600 + 46 * 60 + 40) << t;
}

}  // namespace
}  // namespace morvick
