#pragma once
// The wildcard matching of the platform's directory search, for platforms
// whose search has none. "*" matches any run of characters, "?" exactly one
// (a whole UTF-8 sequence; a byte that is not valid UTF-8 counts as one),
// any other character of the pattern matches one equal character of the
// name, and letters match without regard to ASCII case. As on Windows, a
// final ".*" may match nothing at the end of a name ("x.*" matches "x",
// "a.b.*" matches "a.b"; "*.*" matches every name), and a final "." matches a
// name with no dot ("x." matches "x", "*." every dotless name). Names that
// start with "." are matched like any other.

#include <string_view>

namespace morvick::platform {

bool matchesWildcard(std::string_view pattern, std::string_view name);

// True when the pattern matches every name ("*", "*.*", "*.*.*"...: stars,
// then final ".*"s that may match nothing), so that a listing can skip the
// matching of each name for the common mask.
bool matchesEveryName(std::string_view pattern);

}  // namespace morvick::platform
