#include <unistd.h>

#include "platform/terminal.h"

namespace morvick::platform {

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace morvick::platform
