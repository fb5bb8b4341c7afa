#pragma once
// What the main button and the status bar say in each run state.

#include <optional>
#include <string>

#include "worker/run_state.h"

namespace morvick {

struct RunStateText {
    std::string caption;  // with the "&" of its accelerator
    int tag = 0;
    std::string status;
};

// For no worker (nullopt): "&Info", tag 0, and an empty status, which means
// "leave the status as it is". nullopt for a state that changes nothing.
std::optional<RunStateText> runStateText(std::optional<RunState> state);

}  // namespace morvick
