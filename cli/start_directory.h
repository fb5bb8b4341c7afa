#pragma once
// The first look at the start directory: can it be opened? On a dead share
// the open itself may never return, so it is made on a thread of its own
// while Ctrl-C is watched.

#include <string>

namespace morvick::cli {

enum class StartCheck {
    Open,         // the directory can be listed
    Failed,       // it cannot; error holds the system's code
    Interrupted,  // Ctrl-C came while the open had not returned
};

// directoryText ends in the platform's separator. The interrupt handler must
// be in place. On Interrupted the open is left running on its thread (it
// holds nothing of the caller's), and the program is expected to end.
StartCheck checkStartDirectory(const std::string& directoryText, int& error);

}  // namespace morvick::cli
