#pragma once

#include <cstdio>

namespace morvick::platform {

// True when the stream is an interactive terminal (a live progress line makes
// sense there, and only there).
bool isTerminal(std::FILE* stream);

// How many columns wide the terminal that the stream writes to is; 0 when it
// is no terminal or the system cannot tell. Asked afresh on each call, so a
// window that was resized gives its new width.
int terminalColumns(std::FILE* stream);

// The signal that says the terminal or the session went away (SIGHUP: an
// ssh connection that dropped); 0 where the system has none (Windows).
int hangupSignal();

}  // namespace morvick::platform
