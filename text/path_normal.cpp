/*
 * Splits the part after the root into components, drops "." and resolves "..", then joins what is
 * left onto the untouched root.
 */
#include "text/path_normal.h"

#include <vector>

namespace morvick {

std::string lexicallyNormal(std::string_view path, std::size_t rootLength, char separator, bool alsoSlash) {
    // A root longer than the path is clamped, so the path is kept whole.
    if (rootLength > path.size()) rootLength = path.size();
    const auto isSeparator = [&](char c) { return c == separator || (alsoSlash && c == '/'); };
    std::vector<std::string_view> parts;
    std::size_t i = rootLength;
    while (i < path.size()) {
        while (i < path.size() && isSeparator(path[i])) ++i;
        const std::size_t start = i;
        while (i < path.size() && !isSeparator(path[i])) ++i;
        const std::string_view part = path.substr(start, i - start);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A ".." with nothing before it is dropped, so "/.." gives "/".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out(path.substr(0, rootLength));
    for (std::size_t k = 0; k < parts.size(); ++k) {
        // A separator goes between parts, and after the root only if the root doesn't end in one:
        // "/" gives "/a", an empty root gives "a".
        if (k > 0 || (!out.empty() && !isSeparator(out.back()))) out.push_back(separator);
        out.append(parts[k]);
    }
    return out;
}

}  // namespace morvick
