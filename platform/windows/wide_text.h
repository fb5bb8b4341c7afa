#pragma once
// Text at the boundary of the Windows calls: the program keeps UTF-8, the
// system's wide-character calls take and give UTF-16. Internal to the Windows
// platform layer.

#include <string>
#include <string_view>

namespace morvick::platform::windows {

// Bytes that are not valid UTF-8 become U+FFFD, so such a path names no file
// rather than a different one.
std::wstring toWide(std::string_view utf8);

// A lone surrogate (which NTFS allows in a name) becomes U+FFFD; the name then
// no longer opens the file it came from.
std::string toUtf8(std::wstring_view wide);

// The path as the wide calls should get it: from MAX_PATH characters on, a
// full drive or UNC path gets the "\\?\" form, which lifts the limit (the
// path is then taken literally, which a full path from the walk can bear).
std::wstring toSystemPath(std::string_view utf8);

}  // namespace morvick::platform::windows
