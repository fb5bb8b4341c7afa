#include "display/history_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "text/point_breaker.h"

namespace morvick {
namespace {

using nlohmann::json;

const json* field(const json& run, const char* key) {
    const auto it = run.find(key);
    return it == run.end() || it->is_null() ? nullptr : &*it;
}

std::string groupedOrDash(const json& run, const char* key) {
    const json* v = field(run, key);
    if (!v || !v->is_number()) return "-";
    return Grouped(v->get<std::int64_t>());
}

std::string scalarText(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
    if (v.is_number_float()) {
        // Fixed-point, never an exponent ("2500000", not "2.5e+06"), to the
        // sixth decimal, without trailing zeros.
        char text[400];
        std::snprintf(text, sizeof text, "%.6f", v.get<double>());
        std::string t = text;
        if (t.find('.') != std::string::npos) {
            t.erase(t.find_last_not_of('0') + 1);
            if (t.back() == '.') t.pop_back();
        }
        return t == "-0" ? "0" : t;
    }
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// One text per leaf, under dotted names.
void flatten(const json& v, const std::string& name, std::map<std::string, std::string>& out) {
    if (v.is_object()) {
        if (v.empty()) out[name] = "{}";
        for (auto it = v.begin(); it != v.end(); ++it) flatten(it.value(), name.empty() ? it.key() : name + "." + it.key(), out);
        return;
    }
    if (v.is_array()) {
        const bool plain = std::none_of(v.begin(), v.end(), [](const json& e) { return e.is_structured(); });
        if (plain) {
            std::string joined;
            for (const json& e : v) joined += (joined.empty() ? "" : " ") + scalarText(e);
            out[name] = joined;
        } else {
            out[name] = std::to_string(v.size()) + (v.size() == 1 ? " entry" : " entries");
        }
        return;
    }
    out[name] = scalarText(v);
}

const char* const kLeading[] = {
    "finished_at", "kind", "run_id", "host_count", "start_dir", "masks", "recursive", "cold", "partial", "error",
    "total_dirs", "total_files", "total_bytes", "processed_dirs", "processed_files", "processed_bytes",
    "survey_ms", "elapsed_ms", "read_seconds", "bytes_per_second", "files_per_second",
    "speed_bytes_per_ms", "max_speed_bytes_per_ms", "average_file_ms", "max_file_ms", "failures",
};

}  // namespace

HistoryRowText historyRow(const json& run) {
    HistoryRowText t;
    if (const json* v = field(run, "finished_at"); v && v->is_string()) {
        t.finishedAt = v->get<std::string>();
    } else if (const json* e = field(run, "test_ended_at"); e && e->is_string()) {
        t.finishedAt = e->get<std::string>();
    }
    const json* kind = field(run, "kind");
    t.fleet = kind && *kind == "fleet";
    if (t.fleet) {
        const json* hosts = field(run, "host_count");
        const std::int64_t n = hosts && hosts->is_number_integer() ? hosts->get<std::int64_t>() : 0;
        t.directory = "Fleet of " + Grouped(n) + (n == 1 ? " host" : " hosts");
        if (const json* id = field(run, "run_id"); id && id->is_string()) t.directory += ", run " + id->get<std::string>();
    } else {
        const json* dir = field(run, "start_dir");
        t.directory = dir && dir->is_string() ? dir->get<std::string>() : "-";
    }
    if (const json* m = field(run, "masks"); m && m->is_array()) {
        for (const json& e : *m)
            if (e.is_string()) t.masks += (t.masks.empty() ? "" : " ") + e.get<std::string>();
    } else {
        t.masks = "-";
    }
    const json* cold = field(run, "cold");
    t.cache = !cold || !cold->is_boolean() ? "-" : cold->get<bool>() ? "cold" : "as found";
    t.files = groupedOrDash(run, "processed_files");
    t.bytes = groupedOrDash(run, "processed_bytes");
    if (const json* s = field(run, "bytes_per_second"); s && s->is_number()) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f MB/s", s->get<double>() / 1e6);
        t.speed = text;
    } else {
        t.speed = "-";
    }
    t.failures = groupedOrDash(run, "failures");
    const json* partial = field(run, "partial");
    t.partial = partial && partial->is_boolean() && partial->get<bool>();
    return t;
}

std::vector<ComparedField> compareRuns(const json& first, const json& second) {
    std::map<std::string, std::string> a, b;
    flatten(first, "", a);
    flatten(second, "", b);
    std::vector<std::string> names;
    for (const auto& [name, text] : a) names.push_back(name);
    for (const auto& [name, text] : b)
        if (!a.count(name)) names.push_back(name);
    const auto rank = [](const std::string& name) {
        const std::string top = name.substr(0, name.find('.'));
        const auto it = std::find(std::begin(kLeading), std::end(kLeading), top);
        return static_cast<std::size_t>(it - std::begin(kLeading));
    };
    std::stable_sort(names.begin(), names.end(), [&](const std::string& x, const std::string& y) {
        const std::size_t rx = rank(x), ry = rank(y);
        return rx != ry ? rx < ry : x < y;
    });
    std::vector<ComparedField> out;
    for (const std::string& name : names) {
        ComparedField f{name, a.count(name) ? a[name] : "-", b.count(name) ? b[name] : "-"};
        f.differs = f.first != f.second;
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace morvick
