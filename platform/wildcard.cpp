#include "platform/wildcard.h"

#include <cstddef>

#include "text/utf8.h"

namespace morvick::platform {
namespace {

unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Length of the character at s[i]: a whole, valid UTF-8 sequence, else one byte.
std::size_t charLength(std::string_view s, std::size_t i) {
    const std::size_t len = utf8SequenceLength(s, i);
    return len ? len : 1;
}

// Greedy match with one backtrack point per star: linear in practice and never
// recursive, so no pattern can blow the stack.
bool matchPlain(std::string_view p, std::string_view n) {
    std::size_t pi = 0, ni = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = ++pi;
            starN = ni;
            continue;
        }
        if (pi < p.size() && p[pi] == '?') {
            ++pi;
            ni += charLength(n, ni);
            continue;
        }
        if (pi < p.size() && foldAscii(static_cast<unsigned char>(p[pi])) ==
                                 foldAscii(static_cast<unsigned char>(n[ni]))) {
            ++pi;
            ++ni;
            continue;
        }
        if (starP == std::string_view::npos) return false;
        // Let the last star swallow one more character and try again.
        starN += charLength(n, starN);
        ni = starN;
        pi = starP;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (matchPlain(pattern, name)) return true;
    // Windows lets a final ".*" match nothing at the end of a name, so "x.*"
    // matches "x", "x.y.*" matches "x.y", and "*.*.*" every name.
    std::string_view p = pattern;
    while (p.size() >= 2 && p.substr(p.size() - 2) == ".*") {
        p.remove_suffix(2);
        if (matchPlain(p, name)) return true;
    }
    // A final "." stands for an empty extension there: "x." matches "x", and
    // "*." every name without a dot.
    if (pattern.size() >= 2 && pattern.back() == '.' && name.find('.') == std::string_view::npos)
        return matchPlain(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

}  // namespace morvick::platform
