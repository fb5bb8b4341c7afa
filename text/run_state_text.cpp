/*
 * Maps each run state, or no state, to a button caption, a number and a status line.
 */
#include "text/run_state_text.h"

namespace morvick {

std::optional<RunStateText> runStateText(std::optional<RunState> state) {
    // No state gives the Info caption with an empty status.
    if (!state) return RunStateText{"&Info", 0, ""};
    switch (*state) {
        case RunState::Idle: return RunStateText{"&Info", 0, "Ready to get information"};
        case RunState::Paused: return RunStateText{"&Continue", 1, "Paused"};
        case RunState::Calculating: return RunStateText{"&Pause", 2, "Calculating disk information"};
        case RunState::Testing: return RunStateText{"&Pause", 3, "Testing disk speed"};
        case RunState::Completed: return RunStateText{"&Close", 4, "Work Completed"};
        case RunState::ReadyToTest: return RunStateText{"&Start", 5, "Ready to test speed"};
    }
    // Reached only for a value outside the listed states.
    return std::nullopt;
}

}  // namespace morvick
