#pragma once
// What a host's report says so that a fleet's reports can be put together:
// its shard of the tree, the run it belongs to, when by the system clock its
// test began and ended, and how its bytes came in over the test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "worker/reader_figures.h"

namespace morvick {

struct RunCounts;
struct RunResult;
class ThroughputTimeline;

// Bytes read in each interval of the test from its start, in the speed
// graph's buckets (display/throughput_timeline.h).
struct FleetTimeline {
    std::int64_t intervalMs = 0;
    std::vector<std::int64_t> bytes;  // adding up to the bytes processed
};
FleetTimeline fleetTimelineOf(const ThroughputTimeline& t);
// One refresh of a report's timeline: the worker's own test time so far
// (RunCounts::readNs, halts left out) and its bytes. Fed on that clock, the
// buckets start at the worker's start of the test, as test_started_at does,
// not at the front end's Start, which comes earlier by the worker's wake-up
// (a refresh in between would give leading empty buckets). Before the
// worker's test begins its time is 0 and nothing is added.
void feedReportTimeline(ThroughputTimeline& t, const RunCounts& counts);

struct FleetFields {
    ShardPart shard;  // the whole tree unless sharded
    // The launcher's variables the shard was taken from (--shard auto), as
    // "SLURM_PROCID/SLURM_NTASKS"; empty when it was given.
    std::optional<std::string> shardFrom;
    std::optional<std::string> runId;
    // The system clock, milliseconds since 1970 (TWorkThread::testStartedAt).
    std::optional<std::int64_t> testStartedAtMs, testEndedAtMs;
    FleetTimeline timeline;
    // The start asked for (--start-at), and how far after it the survey
    // ended (0 when it ended in time and the test waited for the moment);
    // both empty when none was asked for.
    std::optional<std::int64_t> startAtMs, startLateMs;
};

// The method block's lines for the fleet: the shard, the run id, the test's
// stamps (none of them for a whole run with no id whose test never began).
std::string fleetMethodText(const RunResult& r);
// Adds the fleet's fields to the top level of a report object (`kind`,
// `host`, `run_id`, `shard`, `shard_from`, `test_started_at`, `test_ended_at`, `start_at`,
// `start_late_ms`, `timeline`)
// and to its method object (`shard_hash`).
void addFleetJson(const RunResult& r, nlohmann::json& report);

}  // namespace morvick
