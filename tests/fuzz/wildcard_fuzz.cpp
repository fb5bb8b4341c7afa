// matchesWildcard against a dynamic-programming matcher over characters.
// Input: pattern, a zero byte, name (no zero byte: the whole input is the
// pattern and the name is empty).
//
// The reference reads both texts as characters (a well-formed UTF-8 sequence,
// or one byte that is not part of one): "*" takes any run of characters, "?"
// exactly one, any other character matches an equal one, ASCII letters
// without regard to case. As on Windows, a final ".*" may also match nothing
// at the end of a name, and a final "." (after something) matches a name
// with no dot when what comes before it matches.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wildcard.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference_utf8.h"

namespace {
using morvick::fuzz::referenceCharLength;

std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = referenceCharLength(s, i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

bool sameCharacter(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() == 1) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        return fold(static_cast<unsigned char>(a[0])) == fold(static_cast<unsigned char>(b[0]));
    }
    return a == b;
}

bool plainMatch(std::string_view pattern, std::string_view name) {
    const auto p = characters(pattern);
    const auto n = characters(name);
    // m[i][j]: p[i..] matches n[j..].
    std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(n.size() + 1, 0));
    m[p.size()][n.size()] = 1;
    for (std::size_t i = p.size(); i-- > 0;) {
        for (std::size_t j = n.size() + 1; j-- > 0;) {
            if (p[i] == "*") m[i][j] = m[i + 1][j] || (j < n.size() && m[i][j + 1]);
            else if (j == n.size()) m[i][j] = 0;
            else if (p[i] == "?") m[i][j] = m[i + 1][j + 1];
            else m[i][j] = sameCharacter(p[i], n[j]) && m[i + 1][j + 1];
        }
    }
    return m[0][0];
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool referenceMatch(std::string_view pattern, std::string_view name) {
    if (plainMatch(pattern, name)) return true;
    // Every way of dropping final ".*"s.
    for (std::string_view p = pattern; endsWith(p, ".*");) {
        p.remove_suffix(2);
        if (plainMatch(p, name)) return true;
    }
    return pattern.size() >= 2 && pattern.back() == '.' && name.find('.') == std::string_view::npos &&
           plainMatch(pattern.substr(0, pattern.size() - 1), name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 600) return 0;  // the reference is quadratic; long inputs add nothing
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = in.find('\0');
    const std::string_view pattern = in.substr(0, zero);
    const std::string_view name = zero == std::string_view::npos ? std::string_view() : in.substr(zero + 1);
    const bool got = morvick::platform::matchesWildcard(pattern, name);
    const bool want = referenceMatch(pattern, name);
    if (got != want)
        morvick::fuzz::mismatch("matchesWildcard", std::string(pattern) + " ~ " + std::string(name) + " -> " + (got ? "match" : "no match"),
                                want ? "match" : "no match");
    return 0;
}
