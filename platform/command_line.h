#pragma once
// The program's arguments as UTF-8 text, the program's own encoding. On
// Windows main() gets them in the 8-bit code page, which turns a name outside
// it into "?"; the system's wide command line is used there instead.

#include <string>
#include <vector>

namespace morvick::platform {

// argv[0] included. Falls back to argv as given should the system's own
// command line not be available.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace morvick::platform
