#pragma once
// One report of a fleet: the JSON reports of hosts that each read their
// shard of one tree (morvick-cli --shard I/N --json), merged. A pure
// function of the reports: it reads no file, asks no clock and no network.
//
// The fleet's throughput is all the bytes over the wall-clock span from the
// earliest host's start to the latest host's end, never a sum of the hosts'
// speeds (two hosts that read one after the other do not read twice as
// fast). Beside it stands the common window, the span in which every host
// was reading, with the bytes read within it from each host's timeline.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvick {

// One report file as the merge takes it in. `report` is empty when the file
// could not be read or is not JSON; `problem` then says why (the system's or
// the parser's text).
struct HostReportFile {
    std::string file;  // the name it was given by, for messages
    std::optional<nlohmann::json> report;
    std::string problem;
};

// Parses `text` as one JSON value: a report, or an empty one with the
// parser's text in problem.
HostReportFile hostReportFromText(std::string file, const std::string& text);

// A report that cannot be merged with the others: `file` holds `field` with
// a value that differs from the first report's, or a shard is repeated or
// missing. `message` is the whole sentence, naming both ("b.json: run_id
// \"r2\" differs from a.json's \"r1\"").
struct FleetRefusal {
    std::string file;   // empty for a shard that no file holds
    std::string field;  // as the report names it: run_id, masks, recursive, method.read_size, cold, shard.count, shard.index
    std::string message;
};

struct FleetHost {
    std::string file;
    std::string host;  // the report's host, else its method.host, else the file's name
    std::optional<std::uint32_t> shardIndex;  // empty for a damaged report
    std::int64_t files = 0, bytes = 0, failures = 0;
    std::int64_t totalFiles = 0, totalBytes = 0;  // the survey's
    std::optional<double> bytesPerSecond;     // as the host reported it
    std::optional<std::int64_t> startedAtMs, endedAtMs;  // since 1970, UTC
    std::optional<std::int64_t> startOffsetMs;  // after the fleet's earliest start
    bool damaged = false;  // not read: no figure of it counts
    bool partial = false;  // interrupted, stopped on an error, or never read
    std::string problem;   // why damaged or partial, in words
    bool straggler = false;
    std::optional<std::int64_t> endAfterMedianMs;
};

struct FleetFailure {
    std::string host, file;
    std::optional<std::uint32_t> shardIndex;
    std::string path, op, error;
};

struct FleetSlowFile {
    std::string host, file, path;
    std::int64_t size = 0;
    std::int64_t timeNs = 0;
    double bytesPerSecond = 0;
};

struct FleetWindow {
    // The hosts all read at once: the latest start is before the earliest end.
    bool known = false;
    std::int64_t startMs = 0, endMs = 0;
    // The bytes of every host within the window, from the timeline buckets;
    // a bucket the window's edge cuts counts by the share of it inside. Empty
    // when a host gave no usable timeline (`why` names it).
    std::optional<double> bytes;
    std::optional<double> bytesPerSecond;
    std::int64_t cutBuckets = 0;  // buckets counted pro rata
    std::string why;              // why the window or its bytes are not known
};

struct FleetReport {
    std::optional<std::string> runId;
    std::uint32_t shardCount = 1;
    bool sharded = false;  // the hosts' reports carry a shard
    std::vector<std::string> masks;  // as the first readable report has them
    bool recursive = true;
    bool cold = false;
    std::optional<std::int64_t> readSize;

    std::vector<FleetHost> hosts;  // in the order of the files
    bool partial = false;
    std::vector<std::string> partialWhy;  // one line per cause, naming the file

    std::int64_t files = 0, bytes = 0, failures = 0;
    std::int64_t totalFiles = 0, totalBytes = 0;
    std::vector<FleetFailure> failed;  // every host's kept list, host by host
    std::int64_t failuresNotListed = 0;  // counted by a host past what it kept

    std::optional<std::int64_t> startedAtMs, endedAtMs;  // earliest start, latest end
    std::optional<std::int64_t> spanMs;
    std::optional<double> bytesPerSecond;  // bytes over the span
    std::string spanWhy;                   // why the span is not known
    std::optional<std::int64_t> startSkewMs;
    std::optional<std::int64_t> medianEndMs;
    FleetWindow window;

    std::vector<FleetSlowFile> slowestByTime, slowestBySpeed;  // slowest first, at most kSlowKept
};

// The slowest files the fleet report keeps of each list.
inline constexpr std::size_t kFleetSlowKept = 10;
// A host is a straggler when its end is more than this share of the span
// after the median end.
inline constexpr double kStragglerShare = 0.10;

struct FleetMerge {
    std::optional<FleetReport> report;  // empty when refused
    std::vector<FleetRefusal> refusals;  // every reason, in the files' order
};

// Merges the reports. Refuses (report empty, every refusal listed) reports
// that differ from the first readable one in run id, masks, recursion, read
// size, cache mode or shard count, a shard held by two reports, a shard held
// by none (unless as many damaged reports as missing shards may hold them),
// and a report that is itself a fleet's. A damaged report, or one that is
// not a host's (no processed_files), is taken in, named and makes the
// report partial, as does a partial host (interrupted, stopped on an error,
// or whose read test never ran). With no readable report at all there is
// nothing to compare: the report is partial, with every file named.
FleetMerge mergeFleet(const std::vector<HostReportFile>& files);

}  // namespace morvick
