/*
 * Gives the main button's caption, its click tag and the status bar text for each run state; with
 * no state the button offers Info and the status stays as it is.
 */
#include "display/run_state_text.h"

namespace morvick {

std::optional<RunStateText> runStateText(std::optional<RunState> state) {
    if (!state) return RunStateText{"&Info", ButtonTag::Info, ""};
    switch (*state) {
        case RunState::Idle: return RunStateText{"&Info", ButtonTag::Info, "Ready to get information"};
        case RunState::Paused: return RunStateText{"&Continue", ButtonTag::Continue, "Paused"};
        case RunState::Calculating:
            return RunStateText{"&Pause", ButtonTag::PauseSurvey, "Calculating disk information"};
        case RunState::Testing: return RunStateText{"&Pause", ButtonTag::PauseTest, "Testing disk speed"};
        case RunState::Completed: return RunStateText{"&Close", ButtonTag::Close, "Work Completed"};
        case RunState::ReadyToTest: return RunStateText{"&Start", ButtonTag::Start, "Ready to test speed"};
    }
    // Reached only for a value outside the listed states, which callers take as no change.
    return std::nullopt;
}

}  // namespace morvick
