#include "platform/command_line.h"

namespace morvick::platform {

// Arguments are bytes here, already in the encoding of the names they give.
std::vector<std::string> commandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace morvick::platform
