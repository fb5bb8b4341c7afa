#pragma once
// The merged report of a fleet as one JSON object, with kind "fleet": what
// `morvick-cli merge --json` prints and the History window opens. Names are
// valid UTF-8 (invalid bytes escaped); times are UTC to the millisecond.

#include <string>

#include <nlohmann/json.hpp>

#include "display/fleet_merge.h"

namespace morvick {

nlohmann::json fleetReportObject(const FleetReport& fleet);
// fleetReportObject, indented by two, ending in a newline.
std::string fleetJsonReport(const FleetReport& fleet);

}  // namespace morvick
