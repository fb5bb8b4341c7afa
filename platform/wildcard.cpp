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
        if (pi < p.size()) {
            // A literal matches a whole character of the name, never a part
            // of one: else a byte that is not UTF-8 in the pattern could take
            // the lead byte of a name's character, and "?" or "*" then step
            // into its middle ("\xC3?" would match the one character "é").
            const std::size_t len = charLength(p, pi);
            if (len == charLength(n, ni) &&
                (len == 1 ? foldAscii(static_cast<unsigned char>(p[pi])) == foldAscii(static_cast<unsigned char>(n[ni]))
                          : p.compare(pi, len, n, ni, len) == 0)) {
                pi += len;
                ni += len;
                continue;
            }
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
    // The original platform lets "x.*" match "x": a name without a dot has an
    // empty extension there.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return matchPlain(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

}  // namespace morvick::platform
