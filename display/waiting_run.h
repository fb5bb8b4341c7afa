#pragma once
// A run that waits for the user (for Start, or paused) goes on with the
// directory, masks and recursion it was started with, whatever the window
// shows by then. When the two differ, the user is told what a Start or a
// Continue will read, without the window's fields being moved.

#include <optional>
#include <string>
#include <vector>

#include "display/run_state_text.h"
#include "worker/run_state.h"

namespace morvick {

struct RunChoice {
    std::string directory;           // raw bytes, as the run was given it
    std::vector<std::string> masks;  // as parsed, in order
    bool recursive = true;
    bool operator==(const RunChoice&) const = default;
};

struct WaitingRunNote {
    // "Start reads /old/dir (surveyed), not the selection"; raw bytes.
    std::string text;
    // The run's masks and recursion, then the selection's, one a line.
    std::string tooltip;
};

// The note for a run whose button reads `tag` (`pausedPhase`: the phase a
// Continue goes back to), or empty when the run does not wait for the user
// or `shown` is what it runs.
std::optional<WaitingRunNote> waitingRunNote(ButtonTag tag, std::optional<RunState> pausedPhase,
                                             const RunChoice& run, const RunChoice& shown);

}  // namespace morvick
