// The two rules of the matcher that come from Windows' own search: a final
// ".*" may match nothing at the end of a name, and a final "." matches a
// name with no dot. The same cases are held against the real search in
// tests/windows.

#include <gtest/gtest.h>

#include "platform/wildcard.h"

namespace morvick {
namespace {

struct DotCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(WildcardDotRules, FinalDotStarAndFinalDot) {
    const DotCase cases[] = {
        {"x.*", "x", true},
        {"x.*", "x.y", true},
        {"x.*", "xy", false},
        {"x.y.*", "x.y", true},
        {"x.y.*", "x.z", false},
        {"*.tar.*", "archive.tar", true},
        {"*.tar.*", "archive.tar.gz", true},
        {"*.tar.*", "archive.tgz", false},
        {"*.*.*", "noext", true},
        {"*.*", "noext", true},
        {".*", ".hidden", true},
        {".*", "plain", false},
        {"x.", "x", true},
        {"X.", "x", true},
        {"x.", "x.y", false},
        {"*.", "noext", true},
        {"*.", "a.b", false},
        {"?.", "ab", false},
        {".", "x", false},
    };
    for (const DotCase& c : cases)
        EXPECT_EQ(platform::matchesWildcard(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\", name \"" << c.name << "\"";
}

}  // namespace
}  // namespace morvick
