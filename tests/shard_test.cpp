// A host's shard of the tree: the hash on its known values, and which files
// a directory's filter takes, for names that are awkward to hash.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/path_text.h"
#include "worker/shard_filter.h"

namespace morvick {
namespace {

TEST(ShardHash, Fnv1a64GivesTheKnownValues) {
    // The published FNV-1a 64 test values.
    const struct {
        const char* text;
        std::uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325ull},     {"a", 0xaf63dc4c8601ec8cull},      {"b", 0xaf63df4c8601f1a5ull},
        {"foobar", 0x85944171f73967e8ull}, {"chongo was here!\n", 0x46810940eff5f915ull},
    };
    for (const auto& c : cases) EXPECT_EQ(fnv1a64(c.text), c.hash) << '"' << c.text << '"';
    // Continued in two parts, as a filter hashes a directory and then a name.
    EXPECT_EQ(fnv1a64("bar", fnv1a64("foo")), fnv1a64("foobar"));
}

std::string dirText(const std::string& start, const std::string& relative) {
    std::string d = start;
    platform::ensureTrailingSeparator(d);
    for (char c : relative) d.push_back(c == '/' ? platform::kDirSeparator : c);
    return d;
}

// Every file of a directory is taken by exactly the shard that the hash of
// its relative path ("sub/dir/name", UTF-8 bytes) names, whatever the name
// holds and however the start directory is written.
TEST(ShardFilter, TakesTheFilesWhoseRelativePathHashesToItsIndex) {
    const std::string sep(1, platform::kDirSeparator);
    const std::string starts[] = {sep + "data", sep + "data" + sep, sep};
    const struct {
        std::string relativeDir;  // with "/" and a trailing "/", or ""
        std::string name;
    } files[] = {
        {"", "top.txt"},
        {"sub/dir/", "file.txt"},
        {"with space/", "a name with spaces.bin"},
        {"gr\xc3\xbc\xc3\x9f" "e/", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac.txt"},  // "grüße/", "été €.txt"
        {"\xe6\x97\xa5\xe6\x9c\xac/", "\xf0\x9f\x93\x81"},                   // CJK, an emoji
        {"a/b/c/d/", ".hidden"},
    };
    for (const std::string& start : starts) {
        for (const auto& f : files) {
            const std::uint64_t h = fnv1a64(f.relativeDir + f.name);
            for (std::uint32_t count : {2u, 7u, 10000u}) {
                int takers = 0;
                for (std::uint32_t index = 0; index < count; ++index) {
                    const ShardFilter filter(ShardPart{index, count}, start, dirText(start, f.relativeDir));
                    EXPECT_FALSE(filter.whole());
                    if (filter.takes(f.name)) {
                        ++takers;
                        EXPECT_EQ(index, h % count) << start << " " << f.relativeDir << f.name;
                    }
                }
                EXPECT_EQ(takers, 1) << start << " " << f.relativeDir << f.name << " of " << count;
            }
        }
    }
}

TEST(ShardFilter, AWholeRunTakesEveryFile) {
    const ShardFilter filter(ShardPart{}, "/data", "/data/sub/");
    EXPECT_TRUE(filter.whole());
    for (const char* name : {"a", "b", "", "\xff\xfe"}) EXPECT_TRUE(filter.takes(name));
}

}  // namespace
}  // namespace morvick
