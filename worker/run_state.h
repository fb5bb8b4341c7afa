#pragma once

#include <cstdint>

namespace morvick {

// The numbers are fixed: the main button's tags (display/run_state_text.h)
// carry the same ones.
enum class RunState : std::uint8_t {
    Idle = 0,
    Paused = 1,
    Calculating = 2,
    Testing = 3,
    Completed = 4,
    ReadyToTest = 5,
};

}  // namespace morvick
