#pragma once
// The wildcard matching of the platform's directory search, for platforms
// whose search has none. "*" matches any run of characters, "?" exactly one
// (a whole UTF-8 sequence; a byte that is not valid UTF-8 counts as one),
// any other character of the pattern matches one equal character of the
// name, ASCII letters without regard to case, and a pattern that ends in ".*"
// also matches a name with no dot, so "*.*" matches every name. Names that
// start with "." are matched like any other.

#include <string_view>

namespace morvick::platform {

bool matchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace morvick::platform
