#pragma once
// The names and the meaning of a run's speeds, shared by the windows added
// beside the main one (history, compare, speed graph, findings, the saved
// report's picture), so that each gives the same figure under the same name.
// The headline speed is the main window's own: the bytes read over the test's
// elapsed time, pauses left out. The other, over the time spent inside the
// reads alone, is shown only under its own name.

#include <optional>

#include <nlohmann/json.hpp>

namespace morvick {

// "Speed": the headline speed's name wherever it is shown.
inline constexpr const char* kSpeedName = "Speed";
// What it divides, for a label or a tooltip.
inline constexpr const char* kSpeedMeaning = "bytes over the test's elapsed time";
// "Speed (bytes over the test's elapsed time)".
inline constexpr const char* kSpeedLabel = "Speed (bytes over the test's elapsed time)";
// The second figure, never called plain "Speed".
inline constexpr const char* kReadTimeSpeedLabel = "Read-time speed (bytes over the time inside the reads)";

// The headline speed of a report or history line in bytes a second: its
// processed bytes over elapsed_ms, else its speed_bytes_per_ms. Empty when
// the line has neither (the test did not run, or no time passed).
std::optional<double> headlineBytesPerSecond(const nlohmann::json& run);

}  // namespace morvick
