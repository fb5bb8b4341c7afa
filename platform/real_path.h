#pragma once
// Where a path really leads, every link in it followed: for telling whether a
// link in a measured tree leads out of the tree.

#include <string>

namespace morvick::platform {

// The absolute path of the directory that `path` leads to, links and junctions
// followed, "." and ".." resolved, without a final separator (but the
// root's). False when it cannot be found (it went, a link leads nowhere, no
// access); *error then holds the system's code. Asks the file system for each
// part of the path, so it waits as long as a share that does not answer.
bool realDirectory(const std::string& path, std::string& out, int* error = nullptr);

// True when `path` is `dir` or lies below it, both as realDirectory() gives
// them.
bool isWithinDirectory(const std::string& path, const std::string& dir);

}  // namespace morvick::platform
