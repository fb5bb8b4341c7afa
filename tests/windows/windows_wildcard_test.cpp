// The system's own wildcard matching (FindFirstFileW with "directory + mask")
// against platform::matchesWildcard, which stands in for it on POSIX, on one
// folder of names. Where the two differ by a quirk of the platform, the row
// says so and why, and the platform's side is checked only where real Windows
// and Wine agree on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/directory_reader.h"
#include "platform/path_text.h"
#include "platform/wildcard.h"
#include "tests/support/temp_tree.h"

namespace morvick {
namespace {

// No two of these may be equal without regard to case (the folder is one
// case-insensitive namespace on Windows).
const std::vector<std::string> kNames = {
    "readme", "readme.txt", "noext", "a.b.c", "archive.tar.gz", "archive.tar", ".hidden", "a b.txt",
    "data.txt1", "data.tx", "file.html", "longname.jpeg", "ab", "abc", "x.y",
    "\xC3\x84pfel.txt",                  // "Äpfel.txt"
    "\xE6\x97\xA5\xE6\x9C\xAC.txt",      // "日本.txt"
    "emoji\xF0\x9F\x98\x80.txt",         // U+1F600, two UTF-16 units
};

// A name that is its own 8.3 short name: up to eight plain characters, then
// at most one dot and three more.
bool isShortName(const std::string& name) {
    const auto dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    const auto plain = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    };
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 && plain(base) && plain(ext);
}

enum class OnPlatform {
    Same,       // the system's search gives what our matcher gives
    Opposite,   // a quirk that real Windows and Wine share
    Unchecked,  // a quirk that depends on the platform or the volume
};

struct Case {
    const char* pattern;
    const char* name;
    bool ours;
    OnPlatform platform;
    const char* why = "";
};

const Case kCases[] = {
    // Stars, question marks and ASCII case: the common ground.
    {"*", "readme", true, OnPlatform::Same},
    {"*", ".hidden", true, OnPlatform::Same},
    {"*.*", "noext", true, OnPlatform::Same},
    {"*.*", "a.b.c", true, OnPlatform::Same},
    {"*.txt", "readme.txt", true, OnPlatform::Same},
    {"*.TXT", "readme.txt", true, OnPlatform::Same},
    {"*.txt", "readme", false, OnPlatform::Same},
    {"*.gz", "archive.tar.gz", true, OnPlatform::Same},
    {"a?c", "abc", true, OnPlatform::Same},
    {"a?c", "ab", false, OnPlatform::Same},
    {"??", "ab", true, OnPlatform::Same},
    {"??", "abc", false, OnPlatform::Same},
    {"a b*", "a b.txt", true, OnPlatform::Same},
    {".*", ".hidden", true, OnPlatform::Same},
    {".*", "readme", false, OnPlatform::Same},
    {"*.tx", "data.tx", true, OnPlatform::Same},
    {"*.tx", "readme.txt", false, OnPlatform::Same},
    {"??.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt", true, OnPlatform::Same},
    {"*\xE6\x9C\xAC*", "\xE6\x97\xA5\xE6\x9C\xAC.txt", true, OnPlatform::Same},
    // A final ".*" may match nothing at the end of a name.
    {"readme.*", "readme", true, OnPlatform::Same},
    {"readme.*", "readme.txt", true, OnPlatform::Same},
    {"x.y.*", "x.y", true, OnPlatform::Same},
    {"*.tar.*", "archive.tar", true, OnPlatform::Same},
    {"*.tar.*", "archive.tar.gz", true, OnPlatform::Same},
    {"*.*.*", "noext", true, OnPlatform::Same},
    // A final "." matches a name with no dot.
    {"noext.", "noext", true, OnPlatform::Same},
    {"readme.", "readme", true, OnPlatform::Same},
    {"*.", "noext", true, OnPlatform::Same},
    {"*.", "readme.txt", false, OnPlatform::Unchecked,
     "real Windows lists only dotless names for \"*.\"; Wine lists every name"},
    {"readme.txt.", "readme.txt", false, OnPlatform::Unchecked,
     "both systems drop a final dot after an extension; left alone as a mask nobody types"},
    // Quirks of the platform that our matcher does not copy.
    {"\xC3\xA4pfel*", "\xC3\x84pfel.txt", false, OnPlatform::Opposite,
     "Windows folds the case of every letter; ours folds ASCII only"},
    {"emoji?.txt", "emoji\xF0\x9F\x98\x80.txt", true, OnPlatform::Opposite,
     "\"?\" is one UTF-16 unit on Windows, half of this character"},
    {"emoji??.txt", "emoji\xF0\x9F\x98\x80.txt", false, OnPlatform::Opposite,
     "\"?\" is one UTF-16 unit on Windows, half of this character"},
    {"*.txt", "data.txt1", false, OnPlatform::Unchecked,
     "the 8.3 short name (DATA~1.TXT) matches where short names exist"},
    {"*.htm", "file.html", false, OnPlatform::Unchecked,
     "the 8.3 short name (FILE~1.HTM) matches where short names exist"},
    {"*e", "longname.jpeg", false, OnPlatform::Unchecked,
     "the 8.3 short name (LONGNA~1.JPE) matches where short names exist"},
    {"*?", "readme", true, OnPlatform::Unchecked, "Wine lists nothing for \"*?\"; real Windows every name"},
};

class PlatformWildcard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tree_ = new test::TempTree;
        for (const std::string& n : kNames) tree_->file(n, "x");
        dir_ = tree_->root();
        platform::ensureTrailingSeparator(dir_);
    }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
    }

    static std::set<std::string> systemMatches(const char* pattern) {
        std::set<std::string> found;
        platform::DirectoryReader reader(dir_);
        for (const platform::DirEntry& e : reader.list(pattern)) found.emplace(e.name);
        return found;
    }

    static test::TempTree* tree_;
    static std::string dir_;
};

test::TempTree* PlatformWildcard::tree_ = nullptr;
std::string PlatformWildcard::dir_;

TEST_F(PlatformWildcard, TableOfCasesAgainstTheSystemSearch) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("pattern \"") + c.pattern + "\", name \"" + c.name + "\" " + c.why);
        ASSERT_NE(std::find(kNames.begin(), kNames.end(), c.name), kNames.end()) << "name missing from the folder";
        EXPECT_EQ(platform::matchesWildcard(c.pattern, c.name), c.ours);
        const bool listed = systemMatches(c.pattern).count(c.name) == 1;
        if (c.platform == OnPlatform::Same) {
            EXPECT_EQ(listed, c.ours);
        } else if (c.platform == OnPlatform::Opposite) {
            EXPECT_NE(listed, c.ours);
        }
    }
}

// Every other pairing of the table's patterns with the folder's names must
// agree too, so that a difference nobody has looked at fails here. Left out:
// the patterns that have a quirk row, and names that get an 8.3 short name of
// their own, which a pattern can match instead of the long name.
TEST_F(PlatformWildcard, NoUnexplainedDifferenceOverTheFolder) {
    std::set<std::string> quirky, plain;
    for (const Case& c : kCases) (c.platform == OnPlatform::Same ? plain : quirky).insert(c.pattern);
    for (const std::string& p : plain) {
        if (quirky.count(p)) continue;
        const std::set<std::string> listed = systemMatches(p.c_str());
        for (const std::string& n : kNames) {
            if (!isShortName(n)) continue;
            EXPECT_EQ(listed.count(n) == 1, platform::matchesWildcard(p, n))
                << "pattern \"" << p << "\", name \"" << n << "\"";
        }
    }
}

}  // namespace
}  // namespace morvick
