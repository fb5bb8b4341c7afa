#pragma once

#include <cstdio>

namespace morvick::platform {

// True when the stream is an interactive terminal (a live progress line makes
// sense there, and only there).
bool isTerminal(std::FILE* stream);

}  // namespace morvick::platform
