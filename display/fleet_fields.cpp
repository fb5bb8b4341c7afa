#include "display/fleet_fields.h"

#include "display/run_report.h"
#include "worker/shard_filter.h"

namespace morvick {

std::string fleetMethodText(const RunResult& r) {
    const ShardPart& s = r.fleet.shard;
    if (s.whole()) return {};
    return "Shard:          shard " + std::to_string(s.index) + " of " + std::to_string(s.count) +
           " (the files whose path under the start directory hashes, FNV-1a 64 of its UTF-8 with \"/\", to " +
           std::to_string(s.index) + " modulo " + std::to_string(s.count) + ")\n";
}

void addFleetJson(const RunResult& r, nlohmann::json& j) {
    using nlohmann::json;
    const ShardPart& s = r.fleet.shard;
    j["shard"] = s.whole() ? json(nullptr) : json{{"index", s.index}, {"count", s.count}, {"hash", kShardHashName}};
    j["method"]["shard_hash"] = s.whole() ? json(nullptr) : json(kShardHashName);
}

}  // namespace morvick
