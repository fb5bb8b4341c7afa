#include "display/run_comparison.h"

#include <cmath>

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
        if (!v->is_object()) return std::nullopt;
        const auto it = v->find(key);
        if (it == v->end()) return std::nullopt;
        v = &*it;
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    if (!v->is_number()) return std::nullopt;
    return v->get<double>();
}

// The slowest file by time, as the findings list it first.
const json* slowestFile(const json& run) {
    const auto s = run.find("slowest");
    if (s == run.end() || !s->is_object()) return nullptr;
    const auto t = s->find("by_time");
    if (t == s->end() || !t->is_array() || t->empty() || !(*t)[0].is_object()) return nullptr;
    return &(*t)[0];
}

struct Row {
    const char* label;
    const char* unit;
    int decimals;
    const char* path;
    double scale;  // the value shown is the field's times this
};

const Row kRows[] = {
    {"Speed (bytes over the read time)", "MB/s", 1, "bytes_per_second", 1e-6},
    {"Files read", "", 0, "processed_files", 1},
    {"Bytes read", "bytes", 0, "processed_bytes", 1},
    {"Read time", "s", 3, "read_seconds", 1},
    {"Share of the data already in memory", "%", 1, "cache.share", 100},
    {"Failures", "", 0, "failures", 1},
    {"Open time, median", "ms", 3, "open_time_ns.p50", 1e-6},
    {"Open time, longest", "ms", 3, "open_time_ns.max", 1e-6},
    {"Close time, median", "ms", 3, "close_time_ns.p50", 1e-6},
    {"Close time, longest", "ms", 3, "close_time_ns.max", 1e-6},
};

// What only a fleet's merged report (kind "fleet") has; shown when either
// run is one.
const Row kFleetRows[] = {
    {"Hosts", "", 0, "host_count", 1},
    {"Speed while every host read (common window)", "MB/s", 1, "common_window.bytes_per_second", 1e-6},
    {"Start skew between the hosts", "ms", 0, "start_skew_ms", 1},
};

bool comparedIsFleet(const json& run) {
    const auto k = run.find("kind");
    return k != run.end() && *k == "fleet";
}

void setChange(ComparedMeasure& m) {
    if (m.first && m.second && *m.first != 0) m.changePercent = (*m.second - *m.first) / *m.first * 100;
}

}  // namespace

std::vector<ComparedMeasure> comparedMeasures(const json& first, const json& second) {
    std::vector<ComparedMeasure> out;
    const auto add = [&](const Row& r) {
        ComparedMeasure m{r.label, r.unit, r.decimals, {}, {}, {}, {}, {}};
        if (auto v = numberAt(first, r.path)) m.first = *v * r.scale;
        if (auto v = numberAt(second, r.path)) m.second = *v * r.scale;
        setChange(m);
        out.push_back(std::move(m));
    };
    for (const Row& r : kRows) add(r);
    if (comparedIsFleet(first) || comparedIsFleet(second))
        for (const Row& r : kFleetRows) add(r);
    const json* a = slowestFile(first);
    const json* b = slowestFile(second);
    ComparedMeasure path{"Slowest file", "", 0, {}, {}, "-", "-", {}};
    if (a && a->contains("path") && (*a)["path"].is_string()) path.firstText = (*a)["path"].get<std::string>();
    if (b && b->contains("path") && (*b)["path"].is_string()) path.secondText = (*b)["path"].get<std::string>();
    out.push_back(std::move(path));
    ComparedMeasure time{"Slowest file's time", "ms", 3, {}, {}, {}, {}, {}};
    if (a) time.first = numberAt(*a, "time_ns");
    if (b) time.second = numberAt(*b, "time_ns");
    if (time.first) *time.first *= 1e-6;
    if (time.second) *time.second *= 1e-6;
    setChange(time);
    out.push_back(std::move(time));
    return out;
}

}  // namespace morvick
