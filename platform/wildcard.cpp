#include "platform/wildcard.h"

#include <cstddef>

#include "text/utf8.h"

namespace morvick::platform {
namespace {

unsigned char foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Length of the character at s[i]: a whole, valid UTF-8 sequence, else one byte.
std::size_t charLength(std::string_view s, std::size_t i) {
    if (static_cast<unsigned char>(s[i]) < 0x80) return 1;  // names are mostly ASCII
    const std::size_t len = utf8SequenceLength(s, i);
    return len ? len : 1;
}

bool hasWildcard(std::string_view s) {
    for (const char c : s)
        if (c == '*' || c == '?') return true;
    return false;
}

bool equalFolded(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(static_cast<unsigned char>(a[i])) != foldAscii(static_cast<unsigned char>(b[i]))) return false;
    return true;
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
            // Plain text after the last star ("*.txt") can only match at the
            // name's end: compare it there instead of letting the star take
            // one character at a time (the survey's cost with several masks).
            // Only for text that starts with an ASCII byte, which is never
            // inside a UTF-8 sequence, so the star can end right before it.
            const std::string_view rest = p.substr(pi);
            if (!hasWildcard(rest)) {
                if (rest.empty()) return true;
                if (static_cast<unsigned char>(rest[0]) < 0x80) {
                    if (n.size() - ni < rest.size()) return false;
                    return equalFolded(rest, n.substr(n.size() - rest.size()));
                }
            }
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

bool matchesEveryName(std::string_view p) {
    while (p.size() >= 2 && p.substr(p.size() - 2) == ".*") p.remove_suffix(2);
    if (p.empty()) return false;
    for (const char c : p)
        if (c != '*') return false;
    return true;
}

bool matchesWildcard(std::string_view pattern, std::string_view name) {
    if (matchesEveryName(pattern) || matchPlain(pattern, name)) return true;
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
