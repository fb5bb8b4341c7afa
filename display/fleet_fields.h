#pragma once
// What a host's report says so that a fleet's reports can be put together:
// its shard of the tree, and the run it belongs to.

#include <string>

#include <nlohmann/json.hpp>

#include "worker/reader_figures.h"

namespace morvick {

struct RunResult;

struct FleetFields {
    ShardPart shard;  // the whole tree unless sharded
};

// The method block's lines for the fleet ("" for a whole run of no fleet).
std::string fleetMethodText(const RunResult& r);
// Adds the fleet's fields to the top level of a report object (`shard`:
// null for a whole run) and to its method object (`shard_hash`).
void addFleetJson(const RunResult& r, nlohmann::json& report);

}  // namespace morvick
