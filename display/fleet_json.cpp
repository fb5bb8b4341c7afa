/*
 * Builds the JSON object of a fleet's merged report from a FleetReport. It holds the top-level
 * totals and method, the span, skew and median end, the common window, a row per host with a
 * shorter list of stragglers, the listed failures and the slowest files. Text taken from hosts'
 * reports goes through escapeInvalidUtf8, and an empty optional becomes null. fleetJsonReport
 * dumps the object as indented text.
 */
#include "display/fleet_json.h"

#include <cmath>

#include "display/report_schema.h"
#include "text/utc_millis.h"
#include "text/utf8.h"

namespace morvick {
namespace {

using nlohmann::json;

json fleetStampJson(const std::optional<std::int64_t>& ms) {
    return ms ? json(utcMillisText(*ms)) : json(nullptr);
}

template <class T>
json fleetOrNull(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

// Rounds to one decimal: 1234.56 becomes 12345.6, then 12346, then 1234.6. An empty value gives
// null.
json fleetRate(const std::optional<double>& v) {
    return v ? json(std::round(*v * 10) / 10) : json(nullptr);
}

json fleetShardJson(const std::optional<std::uint32_t>& s) { return s ? json(*s) : json(nullptr); }

// Each slow file's speed is rounded to a whole number by llround, not to the tenth that fleetRate
// keeps.
json fleetSlowJson(const std::vector<FleetSlowFile>& files) {
    json out = json::array();
    for (const FleetSlowFile& f : files)
        out.push_back({{"host", escapeInvalidUtf8(f.host)},
                       {"report", escapeInvalidUtf8(f.file)},
                       {"path", escapeInvalidUtf8(f.path)},
                       {"size", f.size},
                       {"time_ns", f.timeNs},
                       {"bytes_per_second", std::llround(f.bytesPerSecond)}});
    return out;
}

}  // namespace

json fleetReportObject(const FleetReport& f) {
    json j;
    j["schema"] = kReportSchema;
    j["kind"] = "fleet";
    j["run_id"] = f.runId ? json(escapeInvalidUtf8(*f.runId)) : json(nullptr);
    // Only the count and hash name go here; each host's index goes in that host's row.
    j["shard"] = f.sharded ? json{{"count", f.shardCount}, {"hash", "fnv1a-64"}} : json(nullptr);
    j["host_count"] = f.hosts.size();
    j["partial"] = f.partial;
    json why = json::array();
    for (const std::string& w : f.partialWhy) why.push_back(escapeInvalidUtf8(w));
    j["partial_reasons"] = std::move(why);
    // The masks array is built once and written both at the top level and in the method object.
    json masks = json::array();
    for (const std::string& m : f.masks) masks.push_back(escapeInvalidUtf8(m));
    j["masks"] = masks;
    j["recursive"] = f.recursive;
    j["cold"] = f.cold;
    // read_size is null when no value is known, and the cache word follows the cold flag.
    j["method"] = {{"read_size", fleetOrNull(f.readSize)},
                   {"cache", f.cold ? "cold" : "buffered"},
                   {"masks", masks},
                   {"recursive", f.recursive}};
    j["total_files"] = f.totalFiles;
    j["total_bytes"] = f.totalBytes;
    j["processed_files"] = f.files;
    j["processed_bytes"] = f.bytes;
    j["test_started_at"] = fleetStampJson(f.startedAtMs);
    j["test_ended_at"] = fleetStampJson(f.endedAtMs);
    j["span_ms"] = fleetOrNull(f.spanMs);
    // The fleet's figure: all bytes over the span, never a sum of speeds.
    j["bytes_per_second"] = fleetRate(f.bytesPerSecond);
    j["span_unknown"] = f.spanWhy.empty() ? json(nullptr) : json(escapeInvalidUtf8(f.spanWhy));
    j["start_skew_ms"] = fleetOrNull(f.startSkewMs);
    j["median_end_at"] = fleetStampJson(f.medianEndMs);
    const FleetWindow& w = f.window;
    // The start, end and length appear only when the window is known; a window from 1,000 to
    // 61,000 ms gives ms 60000. bytes is rounded to a whole number.
    j["common_window"] = {
        {"known", w.known},
        {"started_at", w.known ? json(utcMillisText(w.startMs)) : json(nullptr)},
        {"ended_at", w.known ? json(utcMillisText(w.endMs)) : json(nullptr)},
        {"ms", w.known ? json(w.endMs - w.startMs) : json(nullptr)},
        {"bytes", w.bytes ? json(std::llround(*w.bytes)) : json(nullptr)},
        {"bytes_per_second", fleetRate(w.bytesPerSecond)},
        {"edge_buckets", "pro rata"},
        {"cut_buckets", w.cutBuckets},
        {"unknown", w.why.empty() ? json(nullptr) : json(escapeInvalidUtf8(w.why))},
    };
    json hosts = json::array(), stragglers = json::array();
    // Every host gets a row in hosts, and each host flagged as a straggler also gets a shorter row
    // in stragglers, in the same order.
    for (const FleetHost& h : f.hosts) {
        hosts.push_back({{"report", escapeInvalidUtf8(h.file)},
                         {"host", escapeInvalidUtf8(h.host)},
                         {"shard", fleetShardJson(h.shardIndex)},
                         {"files", h.files},
                         {"bytes", h.bytes},
                         {"total_files", h.totalFiles},
                         {"total_bytes", h.totalBytes},
                         {"bytes_per_second", fleetRate(h.bytesPerSecond)},
                         {"test_started_at", fleetStampJson(h.startedAtMs)},
                         {"test_ended_at", fleetStampJson(h.endedAtMs)},
                         {"start_offset_ms", fleetOrNull(h.startOffsetMs)},
                         {"end_after_median_ms", fleetOrNull(h.endAfterMedianMs)},
                         {"failures", h.failures},
                         {"damaged", h.damaged},
                         {"partial", h.partial},
                         {"problem", h.problem.empty() ? json(nullptr) : json(escapeInvalidUtf8(h.problem))},
                         {"straggler", h.straggler}});
        if (h.straggler)
            stragglers.push_back({{"host", escapeInvalidUtf8(h.host)},
                                  {"report", escapeInvalidUtf8(h.file)},
                                  {"shard", fleetShardJson(h.shardIndex)},
                                  {"end_after_median_ms", fleetOrNull(h.endAfterMedianMs)}});
    }
    j["hosts"] = std::move(hosts);
    j["stragglers"] = std::move(stragglers);
    j["failures"] = f.failures;
    json failed = json::array();
    // Each listed failure names its host, report file and shard along with the path, so one list
    // covers all hosts; failures_not_listed gives the count of the rest.
    for (const FleetFailure& e : f.failed)
        failed.push_back({{"host", escapeInvalidUtf8(e.host)},
                          {"report", escapeInvalidUtf8(e.file)},
                          {"shard", fleetShardJson(e.shardIndex)},
                          {"path", escapeInvalidUtf8(e.path)},
                          {"op", escapeInvalidUtf8(e.op)},
                          {"error", escapeInvalidUtf8(e.error)}});
    j["failed"] = std::move(failed);
    j["failures_not_listed"] = f.failuresNotListed;
    j["slowest"] = {{"by_time", fleetSlowJson(f.slowestByTime)}, {"by_speed", fleetSlowJson(f.slowestBySpeed)}};
    return j;
}

std::string fleetJsonReport(const FleetReport& f) {
    // Indents by two spaces, writes non-ASCII UTF-8 as it is, and replaces invalid UTF-8 with
    // U+FFFD instead of throwing; the text ends in a newline.
    return fleetReportObject(f).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace morvick
