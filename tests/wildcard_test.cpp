/*
 * Checks the pattern matcher against a table of pattern, name and expected result, covering
 * several rules. "*.*" accepts names without a dot, and a trailing ".*" accepts an empty
 * extension. ASCII letters match regardless of case, while other bytes must match exactly, and "?"
 * takes exactly one character. It also checks that matchesEveryName claims only patterns that
 * accept every sample name, and that many stars against a long near-miss still end.
 */
#include <gtest/gtest.h>

#include "platform/wildcard.h"

namespace morvick::platform {
namespace {

TEST(MatchesWildcard, Table) {
    struct Case { const char* pattern; const char* name; bool match; } cases[] = {
        {"*.*", "a.txt", true},       {"*.*", "README", true},     {"*.*", ".hidden", true},
        {"*.*", "a.b.c", true},       {"*", "anything", true},     {"*", "", true},
        {"*.txt", "a.txt", true},     {"*.txt", "a.TXT", true},    {"*.TXT", "a.txt", true},
        {"*.txt", "a.txt.bak", false}, {"*.txt", "txt", false},    {"*.txt", ".txt", true},
        {"?.txt", "a.txt", true},     {"?.txt", "ab.txt", false},  {"?.txt", ".txt", false},
        {"a?c", "abc", true},         {"a?c", "ac", false},        {"a*c", "ac", true},
        {"a*c", "abbbc", true},       {"a*c", "abbbd", false},     {"*a*b*c*", "xaxbxcx", true},
        {"*a*b*c*", "xaxcxbx", false}, {"data.*", "data", true},   {"data.*", "data.bin", true},
        {"data.*", "database", false}, {"d*.*", "dir", true},      {"x.*", "y", false},
        {"?", "\xC3\xA9", true},      {"??", "\xC3\xA9", false},   {"?", "\xFF", true},
        {"*?", "\xC3\xA9", true},     {"*??", "\xC3\xA9", false},
        {"\xC3\x89*", "\xC3\x89t\xC3\xA9", true},  // non-ASCII letters match exactly, not folded
        {"\xC3\xA9*", "\xC3\x89t\xC3\xA9", false},
        {"a;b", "a;b", true},         {"a b", "a b", true},        {"", "", true},
        {"", "a", false},             {"abc", "abc", true},        {"abc", "abcd", false},
    };
    // The streamed pattern and name label each failing row, since every case shares one test body.
    for (const auto& c : cases)
        EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// The listing's shortcut for "*.*": only where every name matches.
TEST(MatchesEveryName, OnlyPatternsThatMatchAllNames) {
    // The samples include names without a dot, a leading dot, several dots and non-ASCII bytes, so
    // a pattern wrongly claimed universal fails on at least one of them.
    const char* names[] = {"a.txt", "README", ".hidden", "a.b.c", "x", "\xC3\xA9", "\xFF"};
    // "*.*.*" and "**.*" count as universal just as "*.*" does, but "*." and ".*" do not, because
    // each needs a literal dot somewhere in the name.
    struct Case { const char* pattern; bool every; } cases[] = {
        {"*", true},   {"*.*", true},   {"**", true},   {"*.*.*", true}, {"**.*", true},
        {"", false},   {".*", false},   {"*.", false},  {"*.txt", false}, {"?*", false},
        {"*?", false}, {"x*", false},   {"*.*x", false}, {"*.?", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesEveryName(c.pattern), c.every) << c.pattern;
        // Only patterns claimed universal are cross-checked, which keeps the shortcut from ever
        // disagreeing with the full matcher.
        if (!c.every) continue;
        for (const char* n : names) EXPECT_TRUE(matchesWildcard(c.pattern, n)) << c.pattern << " vs " << n;
    }
}

// Many stars against a long near-miss must not explode.
TEST(MatchesWildcard, StaysFastOnPathologicalPatterns) {
    // With 200 "*a" pairs, a matcher that retried every split of 2000 letters would take time
    // growing exponentially with the number of stars.
    const std::string name(2000, 'a');
    std::string pattern;
    for (int i = 0; i < 200; ++i) pattern += "*a";
    pattern += "b";
    // The name holds no 'b', so the answer is false, and reaching it at all is what the test
    // requires.
    EXPECT_FALSE(matchesWildcard(pattern, name));
}

}  // namespace
}  // namespace morvick::platform
