/*
 * Builds what a history view shows from history JSON lines, taking missing or mistyped fields in
 * stride. historyRow picks one run's summary fields, with fallbacks and "-" for what is absent.
 * compareRuns flattens two runs into dotted leaf names, turns each leaf into a FieldValue through
 * scalarValue and decimalsOf, pairs the two sides, and orders the fields by kLeading, then by
 * name. FieldValue::number then gives the per-cent change between the two values.
 */
#include "display/history_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>

#include "display/field_names.h"
#include "display/speed_terms.h"

namespace morvick {
namespace {

using nlohmann::json;

// JSON null is treated as absent, so every caller handles a null exactly like a missing key.
const json* field(const json& run, const char* key) {
    const auto it = run.find(key);
    return it == run.end() || it->is_null() ? nullptr : &*it;
}

// Any non-number, or an absent field, gives nullopt rather than throwing.
std::optional<std::int64_t> countAt(const json& run, const char* key) {
    const json* v = field(run, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<std::int64_t>();
}

// About six significant digits, never more than six decimals, none of them
// trailing zeros.
int decimalsOf(double v) {
    const double a = std::fabs(v);
    int decimals = 6;
    // Each power of ten the magnitude reaches takes away one decimal: 0.5 keeps 6, 3.2 keeps 5,
    // 12345.6 keeps 1, and a million or more keeps 0.
    for (double top = 1; a >= top && decimals > 0; top *= 10) --decimals;
    // to_chars: the C forms whatever the process's locale (a toolkit may
    // have set the user's, whose decimal mark printf would then write).
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    // On a conversion error, the count set by the magnitude stands, untrimmed.
    if (written.ec != std::errc()) return decimals;
    const std::string t(text, written.ptr);
    // Trailing zeros are then trimmed: "2.500000" ends at '5', giving 1; "3.000000" leaves only
    // the point, giving 0.
    const std::size_t point = t.find('.');
    if (point == std::string::npos) return 0;
    const std::size_t last = t.find_last_not_of('0');
    return last == point ? 0 : static_cast<int>(last - point);
}

FieldValue scalarValue(const json& v) {
    FieldValue out;
    if (v.is_null()) return out;
    if (v.is_string()) {
        out.kind = FieldValue::Kind::Text;
        out.text = v.get<std::string>();
    } else if (v.is_boolean()) {
        out.kind = FieldValue::Kind::Text;
        out.text = v.get<bool>() ? "yes" : "no";
    } else if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
        // Beyond a signed 64-bit integer: its digits, exactly.
        out.kind = FieldValue::Kind::Text;
        out.text = v.dump();
    } else if (v.is_number_integer()) {
        out.kind = FieldValue::Kind::Integer;
        out.integer = v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        out.kind = FieldValue::Kind::Decimal;
        out.decimal = v.get<double>();
        // A non-finite double cannot be written in fixed point, so its JSON text is shown instead.
        if (!std::isfinite(out.decimal)) {
            out.kind = FieldValue::Kind::Text;
            out.text = v.dump();
        }
        out.decimals = decimalsOf(out.decimal);
        if (out.decimal == 0) out.decimal = 0;  // no "-0"
    } else {
        out.kind = FieldValue::Kind::Text;
        // The replace handler keeps invalid UTF-8 in a string from throwing during dump.
        out.text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return out;
}

// Setting a unit makes number() return nullopt, so a length never gets a per-cent change.
FieldValue countOf(std::size_t n, const char* one, const char* many) {
    FieldValue out;
    out.kind = FieldValue::Kind::Integer;
    out.integer = static_cast<std::int64_t>(n);
    out.unit = n == 1 ? one : many;
    return out;
}

FieldValue noneValue() {
    FieldValue out;
    out.kind = FieldValue::Kind::Text;
    out.text = "none";
    return out;
}

// One value per leaf, under dotted names.
void flatten(const json& v, const std::string& name, std::map<std::string, FieldValue>& out) {
    // An empty object still gets an entry ("none") under its own name, so it shows in the
    // comparison. Top-level keys get no leading dot.
    if (v.is_object()) {
        if (v.empty()) out[name] = noneValue();
        for (auto it = v.begin(); it != v.end(); ++it) flatten(it.value(), name.empty() ? it.key() : name + "." + it.key(), out);
        return;
    }
    if (v.is_array()) {
        // An array holding any object or array shows only its length, in entries. An empty array
        // counts as plain and becomes an empty List.
        const bool plain = std::none_of(v.begin(), v.end(), [](const json& e) { return e.is_structured(); });
        if (!plain) {
            out[name] = countOf(v.size(), "entry", "entries");
        } else if (v.size() > kListValuesShown) {
            out[name] = countOf(v.size(), "value", "values");
        } else {
            FieldValue list;
            list.kind = FieldValue::Kind::List;
            for (const json& e : v) list.items.push_back(scalarValue(e));
            out[name] = std::move(list);
        }
        return;
    }
    out[name] = scalarValue(v);
}

// Each field ranks by the position of its top-level name in this list. A name not in the list
// ranks past its end, so it sorts after all of these, by name.
const char* const kLeading[] = {
    "finished_at", "kind", "run_id", "host_count", "start_dir", "masks", "recursive", "cold", "partial", "error",
    "total_dirs", "total_files", "total_bytes", "processed_dirs", "processed_files", "processed_bytes",
    "survey_ms", "elapsed_ms", "read_seconds", "bytes_per_second", "files_per_second",
    "speed_bytes_per_ms", "max_speed_bytes_per_ms", "average_file_ms", "max_file_ms", "failures",
};

}  // namespace

HistoryRowText historyRow(const json& run) {
    HistoryRowText t;
    // finished_at is used first, then test_ended_at, else the field stays empty.
    if (const json* v = field(run, "finished_at"); v && v->is_string()) {
        t.finishedAt = v->get<std::string>();
    } else if (const json* e = field(run, "test_ended_at"); e && e->is_string()) {
        t.finishedAt = e->get<std::string>();
    }
    const json* kind = field(run, "kind");
    // A kind that is not a string compares unequal to "fleet", so the run is read as a single
    // host's.
    t.fleet = kind && *kind == "fleet";
    if (t.fleet) {
        const json* hosts = field(run, "host_count");
        // A host_count that is missing or not an integer reads as 0 hosts.
        const std::int64_t n = hosts && hosts->is_number_integer() ? hosts->get<std::int64_t>() : 0;
        t.directory = "Fleet of " + std::to_string(n) + (n == 1 ? " host" : " hosts");
        if (const json* id = field(run, "run_id"); id && id->is_string()) t.directory += ", run " + id->get<std::string>();
    } else {
        const json* dir = field(run, "start_dir");
        t.directory = dir && dir->is_string() ? dir->get<std::string>() : "-";
    }
    // Elements that are not strings are skipped; masks that are absent or not an array read "-",
    // and an empty array gives "".
    if (const json* m = field(run, "masks"); m && m->is_array()) {
        for (const json& e : *m)
            if (e.is_string()) t.masks += (t.masks.empty() ? "" : " ") + e.get<std::string>();
    } else {
        t.masks = "-";
    }
    const json* cold = field(run, "cold");
    // A cold value that is not a boolean reads "-".
    t.cache = !cold || !cold->is_boolean() ? "-" : cold->get<bool>() ? "cold" : "as found";
    t.files = countAt(run, "processed_files");
    t.bytes = countAt(run, "processed_bytes");
    t.bytesPerSecond = headlineBytesPerSecond(run);
    t.failures = countAt(run, "failures");
    const json* partial = field(run, "partial");
    t.partial = partial && partial->is_boolean() && partial->get<bool>();
    return t;
}

std::optional<double> FieldValue::number() const {
    // A value carrying a unit is a length ("3 entries"), not a measured number.
    if (!unit.empty()) return std::nullopt;
    if (kind == Kind::Integer) return static_cast<double>(integer);
    if (kind == Kind::Decimal) return decimal;
    return std::nullopt;
}

std::vector<ComparedField> compareRuns(const json& first, const json& second) {
    std::map<std::string, FieldValue> a, b;
    flatten(first, "", a);
    flatten(second, "", b);
    std::vector<std::string> names;
    for (const auto& [name, value] : a) names.push_back(name);
    // Names from the second run are added only when the first lacks them, so each field appears
    // once.
    for (const auto& [name, value] : b)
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
        ComparedField f;
        f.field = name;
        f.name = readableFieldName(name);
        if (const auto it = a.find(name); it != a.end()) f.first = it->second;
        if (const auto it = b.find(name); it != b.end()) f.second = it->second;
        // The defaulted == compares every member, list items included. A field present on one side
        // only is Missing on the other, so it differs.
        f.differs = !(f.first == f.second);
        const std::optional<double> x = f.first.number(), y = f.second.number();
        // The change is computed only when both sides are plain numbers and the first is not 0:
        // for example, 200 then 150 gives (150 − 200) / 200 × 100 = −25.
        if (x && y && *x != 0) f.changePercent = (*y - *x) / *x * 100;
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace morvick
