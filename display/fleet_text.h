#pragma once
// The merged report of a fleet as text, for a terminal: what was measured,
// why it is partial, the fleet's figure over the span, the common window,
// the start skew and the stragglers, one row per host, every failure with
// its host, and the slowest files of the fleet. Names are printable
// (printableText): no control character reaches the terminal.

#include <string>
#include <vector>

#include "display/fleet_merge.h"

namespace morvick {

std::string fleetTextReport(const FleetReport& fleet);

// The refusals, one line each ("morvick-cli merge: b.json: run_id ...").
std::string fleetRefusalText(const std::vector<FleetRefusal>& refusals, const std::string& program);

}  // namespace morvick
