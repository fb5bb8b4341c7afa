#pragma once
// What the main button and the status bar say in each run state, and what a
// click of the button then asks for (its tag).

#include <cstdint>
#include <optional>
#include <string>

#include "worker/run_state.h"

namespace morvick {

// What a click of the main button does. The numbers are those of the run
// state the button was set for (RunState), so a tag can be told by either.
enum class ButtonTag : std::uint8_t {
    Info = 0,         // start a survey
    Continue = 1,     // continue a paused phase
    PauseSurvey = 2,  // pause the survey
    PauseTest = 3,    // pause the test
    Close = 4,        // the run is over: close the window
    Start = 5,        // start the test
};

struct RunStateText {
    std::string caption;  // with the "&" of its accelerator
    ButtonTag tag = ButtonTag::Info;
    std::string status;
};

// For no run (nullopt): "&Info", ButtonTag::Info, and an empty status, which
// means "leave the status as it is". nullopt for a state that changes nothing.
std::optional<RunStateText> runStateText(std::optional<RunState> state);

}  // namespace morvick
