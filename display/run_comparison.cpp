/*
 * Turns one report's JSON into a fixed list of ComparedMeasure rows. The headline speed comes
 * first, then a table of dotted paths, each scaled into its display unit, then the fleet rows when
 * asked for, then the slowest file's path and time. comparedMeasures builds this list for two
 * reports with the same fleet flag, so the rows pair up by index, and fills in the second values
 * and the change.
 */
#include "display/run_comparison.h"

#include <cmath>
#include <utility>

#include "display/speed_terms.h"

namespace morvick {
namespace {

using nlohmann::json;

// The number at a dotted path ("open_time_ns.p50"), or empty.
std::optional<double> numberAt(const json& run, const std::string& dotted) {
    const json* v = &run;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = dotted.find('.', from);
        const std::string key = dotted.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        // A part that is not an object, or a missing key, gives an empty value instead of a lookup
        // into a scalar.
        if (!v->is_object()) return std::nullopt;
        const auto it = v->find(key);
        if (it == v->end()) return std::nullopt;
        v = &*it;
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    if (!v->is_number()) return std::nullopt;
    // Integer fields are read as doubles too; a final value that is not a number is empty.
    return v->get<double>();
}

// The slowest file by time, as the findings list it first.
const json* slowestFile(const json& run) {
    const auto s = run.find("slowest");
    if (s == run.end() || !s->is_object()) return nullptr;
    const auto t = s->find("by_time");
    // Only the first entry of "by_time" is used, and it must be an object.
    if (t == s->end() || !t->is_array() || t->empty() || !(*t)[0].is_object()) return nullptr;
    return &(*t)[0];
}

using Better = ComparedMeasure::Better;

struct Row {
    const char* key;
    const char* label;
    const char* unit;
    int decimals;
    const char* path;
    // The field is multiplied by scale for display: a bytes_per_second of 13,000,000 times 1e-6
    // shows 13.0 MB/s, and a cache.share of 0.125 times 100 shows 12.5 %.
    double scale;  // the value shown is the field's times this
    Better better;
};

// After the speed, this table's order is the rows' order.
const Row kRows[] = {
    {"read_speed", kReadTimeSpeedLabel, "MB/s", 1, "bytes_per_second", 1e-6, Better::Higher},
    {"files", "Files read", "", 0, "processed_files", 1, Better::Neither},
    {"bytes", "Bytes read", "bytes", 0, "processed_bytes", 1, Better::Neither},
    {"read_time", "Read time", "s", 3, "read_seconds", 1, Better::Lower},
    {"cache_share", "Share of the data already in memory", "%", 1, "cache.share", 100, Better::Neither},
    {"failures", "Failures", "", 0, "failures", 1, Better::Lower},
    {"open_p50", "Open time, median", "ms", 3, "open_time_ns.p50", 1e-6, Better::Lower},
    {"open_max", "Open time, longest", "ms", 3, "open_time_ns.max", 1e-6, Better::Lower},
    {"close_p50", "Close time, median", "ms", 3, "close_time_ns.p50", 1e-6, Better::Lower},
    {"close_max", "Close time, longest", "ms", 3, "close_time_ns.max", 1e-6, Better::Lower},
};

// What only a fleet's merged report (kind "fleet") has; shown when either
// run is one.
const Row kFleetRows[] = {
    {"hosts", "Hosts", "", 0, "host_count", 1, Better::Neither},
    {"window_speed", "Speed while every host read (common window)", "MB/s", 1, "common_window.bytes_per_second",
     1e-6, Better::Higher},
    {"start_skew", "Start skew between the hosts", "ms", 0, "start_skew_ms", 1, Better::Lower},
};

ComparedMeasure measureOf(const Row& r) {
    // The measure starts with no values; runMeasures fills in the first one.
    ComparedMeasure m{r.label, r.unit, r.decimals, {}, {}, {}, {}, {}, r.key, r.better};
    return m;
}

}  // namespace

bool isFleetReport(const json& run) {
    if (!run.is_object()) return false;
    const auto k = run.find("kind");
    // Only a "kind" equal to the string "fleet" counts.
    return k != run.end() && *k == "fleet";
}

void setChange(ComparedMeasure& m) {
    // A missing value or a first value of 0 leaves the change empty.
    if (m.first && m.second && *m.first != 0) m.changePercent = (*m.second - *m.first) / *m.first * 100;
}

std::vector<ComparedMeasure> runMeasures(const json& run, bool withFleet) {
    std::vector<ComparedMeasure> out;
    ComparedMeasure speed{kSpeedLabel, "MB/s", 1, {}, {}, {}, {}, {}, "speed", Better::Higher};
    // Bytes a second become MB/s through the factor 1e-6.
    if (auto v = headlineBytesPerSecond(run)) speed.first = *v * 1e-6;
    out.push_back(std::move(speed));
    const auto add = [&](const Row& r) {
        ComparedMeasure m = measureOf(r);
        if (auto v = numberAt(run, r.path)) m.first = *v * r.scale;
        out.push_back(std::move(m));
    };
    for (const Row& r : kRows) add(r);
    // The fleet rows sit between the table and the slowest file, so the row count depends on
    // withFleet.
    if (withFleet)
        for (const Row& r : kFleetRows) add(r);
    const json* a = run.is_object() ? slowestFile(run) : nullptr;
    // The path defaults to "-" when there is no slowest file. That "-" is also what
    // compareReportSets uses to recognise the text row.
    ComparedMeasure path{"Slowest file", "", 0, {}, {}, "-", {}, {}, "slowest_file", Better::Neither};
    // The path is taken only when it is a string.
    if (a && a->contains("path") && (*a)["path"].is_string()) path.firstText = (*a)["path"].get<std::string>();
    out.push_back(std::move(path));
    ComparedMeasure time{"Slowest file's time", "ms", 3, {}, {}, {}, {}, {}, "slowest_time", Better::Lower};
    if (a) time.first = numberAt(*a, "time_ns");
    // Nanoseconds become milliseconds: 4,200,000 ns shows as 4.2 ms.
    if (time.first) *time.first *= 1e-6;
    out.push_back(std::move(time));
    return out;
}

std::vector<ComparedMeasure> comparedMeasures(const json& first, const json& second) {
    const bool fleet = isFleetReport(first) || isFleetReport(second);
    std::vector<ComparedMeasure> out = runMeasures(first, fleet);
    // Both lists share one fleet flag, so b has exactly as many rows as out and index i names the
    // same measure in each.
    const std::vector<ComparedMeasure> b = runMeasures(second, fleet);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].second = b[i].first;
        out[i].secondText = b[i].firstText;
        setChange(out[i]);
    }
    return out;
}

}  // namespace morvick
