/*
 * Writes a host's fleet fields into the report's method block text and into its JSON. These fields
 * are the shard, run id, launcher variables, asked start, system-clock test stamps and byte
 * timeline. fleetTimelineOf copies a ThroughputTimeline's bucket width and whole-bucket bytes into
 * the form addFleetJson writes, and feedReportTimeline feeds such a timeline on the worker's test
 * clock.
 */
#include "display/fleet_fields.h"

#include "display/number_forms.h"
#include "display/report_lines.h"
#include "display/run_report.h"
#include "display/throughput_timeline.h"
#include "text/utc_time.h"
#include "text/utf8.h"
#include "worker/shard_filter.h"

namespace morvick {

FleetTimeline fleetTimelineOf(const ThroughputTimeline& t) { return {t.bucketWidthMs(), t.wholeBytes()}; }

void feedReportTimeline(ThroughputTimeline& t, const RunCounts& counts) {
    // readNs is in nanoseconds, and the division truncates to whole milliseconds, so 2,499,999 ns
    // counts as 2 ms.
    t.add(static_cast<std::int64_t>(counts.readNs / 1'000'000u), counts.processedBytes);
}

std::string fleetMethodText(const RunResult& r) {
    const FleetFields& f = r.fleet;
    std::string out;
    const ShardPart& s = f.shard;
    // A run that reads the whole tree gets no shard line.
    if (!s.whole())
        out += wrappedLine("Shard:          ",
                           "shard " + std::to_string(s.index) + " of " + std::to_string(s.count) +
                               " (the files whose path under the start directory hashes, FNV-1a 64 of its UTF-8 "
                               "with \"/\", to " +
                               std::to_string(s.index) + " modulo " + std::to_string(s.count) + ")");
    // Variable names, ASCII by the lookup's own list.
    if (f.shardFrom) out += "Shard from:     " + *f.shardFrom + " (--shard auto)\n";
    // Printable ASCII by the option's rule.
    if (f.runId) out += "Run id:         " + *f.runId + "\n";
    // The suffix depends on how the start went. With no startLateMs the survey never ended; above
    // 0 it ended that many ms late. Otherwise the test either waited, or, if it never started, was
    // interrupted while it waited.
    if (f.startAtMs) {
        std::string text = utcMillisText(*f.startAtMs);
        if (!f.startLateMs)
            text += ": the survey did not end";
        else if (*f.startLateMs > 0)
            text += ": late, the survey ended " + NumberForms{}.timeOfMs(*f.startLateMs) +
                    " after it and the test began at once";
        else if (!r.testStarted)
            text += ": the test did not start, interrupted while it waited";
        else
            text += ": the test waited for it";
        out += wrappedLine("Start at:       ", text);
    }
    if (f.testStartedAtMs) out += "Test started:   " + utcMillisText(*f.testStartedAtMs) + " (system clock)\n";
    if (f.testEndedAtMs) out += "Test ended:     " + utcMillisText(*f.testEndedAtMs) + " (system clock)\n";
    return out;
}

void addFleetJson(const RunResult& r, nlohmann::json& j) {
    using nlohmann::json;
    const FleetFields& f = r.fleet;
    const auto stamp = [](const std::optional<std::int64_t>& ms) {
        return ms ? json(utcMillisText(*ms)) : json(nullptr);
    };
    j["kind"] = "host";
    // An empty host name is written as null rather than "".
    j["host"] = r.method.host.empty() ? json(nullptr) : json(escapeInvalidUtf8(r.method.host));
    j["run_id"] = f.runId ? json(*f.runId) : json(nullptr);
    const ShardPart& s = f.shard;
    j["shard"] = s.whole() ? json(nullptr) : json{{"index", s.index}, {"count", s.count}, {"hash", kShardHashName}};
    j["shard_from"] = f.shardFrom ? json(*f.shardFrom) : json(nullptr);
    // operator[] creates the method object if j has none yet, and otherwise adds to the one
    // already there.
    j["method"]["shard_hash"] = s.whole() ? json(nullptr) : json(kShardHashName);
    j["test_started_at"] = stamp(f.testStartedAtMs);
    j["test_ended_at"] = stamp(f.testEndedAtMs);
    j["start_at"] = stamp(f.startAtMs);
    j["start_late_ms"] = f.startLateMs ? json(*f.startLateMs) : json(nullptr);
    // The timeline is written for every run, sharded or not, with its bucket width and bytes
    // together.
    j["timeline"] = {{"interval_ms", f.timeline.intervalMs}, {"bytes", f.timeline.bytes}};
}

}  // namespace morvick
