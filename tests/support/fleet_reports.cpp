/*
 * Builds hand-made host reports as JSON and writes them to disk for the fleet merge tests.
 * hostReport turns one HostSpec into a complete report: it derives the timeline, the rate and the
 * timestamps from the spec's span and byte count. writeReport saves any such report under a
 * directory and returns the file's path for the test to pass on.
 */
#include "tests/support/fleet_reports.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "text/utc_millis.h"

namespace morvick::test {

nlohmann::json hostReport(const HostSpec& s) {
    using nlohmann::json;
    // The host's own span. Every duration-based field below uses it, and it is measured from the
    // spec's start, not from kFleetT0Ms.
    const std::int64_t duration = s.endMs - s.startMs;
    std::vector<std::int64_t> buckets = s.timeline;
    // An explicit timeline is taken as given. Otherwise the bytes are spread by cumulative share,
    // so rounding never loses a byte. With 1000 bytes over 10,000 ms in 3000 ms buckets, the
    // cumulative shares are 300, 600, 900 and 1000, so the buckets are 300, 300, 300 and 100. The
    // last bucket is cut at the duration.
    if (buckets.empty() && duration > 0) {
        std::int64_t given = 0;
        for (std::int64_t from = 0; from < duration; from += s.intervalMs) {
            const std::int64_t to = std::min(from + s.intervalMs, duration);
            const std::int64_t b = s.bytes * to / duration - given;
            buckets.push_back(b);
            given += b;
        }
    }
    json failed = json::array();
    for (std::int64_t i = 0; i < s.failures; ++i)
        failed.push_back({{"path", "/" + s.host + "/bad" + std::to_string(i)}, {"op", "read"},
                          {"error", "Input/output error"}});
    // shards 0 yields a null shard, meaning the whole tree. A span of zero or less yields a null
    // bytes_per_second instead of a division by zero.
    json r = {
        {"kind", "host"},
        {"run_id", "run-1"},
        {"host", s.host},
        {"shard", s.shards == 0 ? json(nullptr) : json{{"index", s.shard}, {"count", s.shards}, {"hash", "fnv1a-64"}}},
        {"start_dir", "/mnt/share"},
        {"masks", {"*.*"}},
        {"recursive", true},
        {"cold", false},
        {"partial", false},
        {"total_dirs", 3},
        {"total_files", s.files},
        {"total_bytes", s.bytes},
        {"processed_dirs", 3},
        {"processed_files", s.files},
        {"processed_bytes", s.bytes},
        {"bytes_per_second", duration > 0 ? json(static_cast<double>(s.bytes) * 1000.0 / static_cast<double>(duration))
                                          : json(nullptr)},
        {"method", {{"read_size", 65535}, {"cache", "buffered"}, {"masks", {"*.*"}}, {"recursive", true},
                    {"host", s.host}}},
        {"test_started_at", utcMillisText(kFleetT0Ms + s.startMs)},
        {"test_ended_at", utcMillisText(kFleetT0Ms + s.endMs)},
        {"timeline", {{"interval_ms", s.intervalMs}, {"bytes", buckets}}},
        {"failures", s.failures},
        {"failed", failed},
        {"slowest", {{"by_time", json::array()}, {"by_speed", json::array()}}},
    };
    return r;
}

// The stream truncates any existing file. Its state is checked after the dump, so a failure to
// open or to write throws.
std::string writeReport(const std::string& dir, const std::string& name, const nlohmann::json& report) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << report.dump(2);
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

}  // namespace morvick::test
