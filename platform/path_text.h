#pragma once
// Directory text: a path ending in the platform's separator ("/" here, "\" on
// Windows), which the walks extend with names.

#include <string>

namespace morvick::platform {

extern const char kDirSeparator;

// The length limit on a search pattern (directory text plus mask), in bytes.
inline constexpr std::size_t kMaxPatternLength = 250;

// Appends the separator unless the text already ends in it.
inline void ensureTrailingSeparator(std::string& dir) {
    if (dir.empty() || dir.back() != kDirSeparator) dir.push_back(kDirSeparator);
}

// The directory made absolute against the current directory and put in the
// form a directory list hands over, on its text alone (no link is followed,
// so it names what the user typed): separators collapsed, "." and ".."
// resolved, no separator at the end but the root's. "D//", "D/./" and
// "D/sub/.." all give the text of "D". An empty text is the current
// directory; a current directory that cannot be found leaves a relative
// text relative.
std::string absoluteDirectory(const std::string& dir);

}  // namespace morvick::platform
