#pragma once
// Whether two of the program's own output paths name one file, which two
// writers would truncate and then write into at once.

#include <string>

namespace morvick::cli {

// True when `a` and `b` name the same file: for files that exist, the same
// device and file number (through "./", "..", a link or a second hard link
// alike); for files not made yet, the same name in the same folder, the
// folder again by device and file number, or else the same path once made
// absolute and its "." and ".." parts resolved.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace morvick::cli
