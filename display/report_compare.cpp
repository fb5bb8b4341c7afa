/*
 * Reads saved reports and compares two sets of them. compareInputFromText turns each file's text
 * into a CompareInput holding either a report or a problem. measuredDifferences checks each report
 * against the first old one for what was measured. compareReportSets turns every report into
 * runMeasures rows, adding fleet rows when any report on either side is a fleet. For each measure
 * it finds each side's median, min, max and spread, then the change between the two medians. Rows
 * keep runMeasures' order, and comparisonRow finds a row by its key.
 */
#include "display/report_compare.h"

#include "display/report_schema.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvick {
namespace {

using nlohmann::json;

// The value at a dotted path, or null when a part is missing.
const json* valueAt(const json& run, std::string_view dotted) {
    const json* v = &run;
    while (!dotted.empty()) {
        // Each step takes the key before the next dot: "method.masks" looks up "method", then
        // "masks" inside it. An empty path returns the run itself.
        const std::size_t dot = dotted.find('.');
        const std::string key(dotted.substr(0, dot));
        // A part that is not an object ends the walk with null instead of indexing into a scalar
        // or an array.
        if (!v->is_object()) return nullptr;
        const auto it = v->find(key);
        if (it == v->end()) return nullptr;
        v = &*it;
        // With no dot left, the last key has been used and the path becomes empty.
        dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
    }
    return v;
}

// What says what was measured. The method block is read first; the fields
// beside it that say the same are the older reports' only copy.
struct MeasuredField {
    const char* name;      // as messages give it
    const char* path;      // in the method block
    const char* fallback;  // the top-level copy, or null
};

// The order of this table is the order in which one report's differences are listed.
const MeasuredField kMeasured[] = {
    {"start_dir", "start_dir", nullptr},
    {"masks", "method.masks", "masks"},
    {"recursive", "method.recursive", "recursive"},
    {"readers", "method.readers", "threads"},
    {"cache", "method.cache", "cold"},
    {"read_size", "method.read_size", nullptr},
    {"shard", "shard", nullptr},
};

json measuredValue(const json& run, const MeasuredField& f) {
    // The method block wins; a null there falls through to the top-level copy. When both are
    // missing the result is null, so a field that both reports lack compares equal.
    if (const json* v = valueAt(run, f.path); v && !v->is_null()) return *v;
    if (!f.fallback) return nullptr;
    const json* v = valueAt(run, f.fallback);
    if (!v || v->is_null()) return nullptr;
    // "cold": true is the method block's "cache": "cold".
    if (std::string_view(f.name) == "cache" && v->is_boolean()) return v->get<bool>() ? "cold" : "buffered";
    return *v;
}

std::string valueText(const json& v) {
    if (v.is_null()) return "(none)";
    // The replace handler turns invalid UTF-8 in a string into a replacement character, where the
    // default would throw.
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The values are taken by copy, so sorting them leaves the caller's vector alone.
SideFigure sideFigure(std::vector<double> values) {
    SideFigure s;
    s.runs = values.size();
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // Halved first: the sum of two large figures would overflow.
    s.median = n % 2 ? values[n / 2] : values[n / 2 - 1] / 2 + values[n / 2] / 2;
    s.min = values.front();
    s.max = values.back();
    // For {2, 4, 9, 10}: (10 - 2) / 6.5 * 100 ≈ 123.1 %. abs keeps the spread positive when the
    // median is negative.
    if (n >= 2 && *s.median != 0) s.spreadPercent = (*s.max - *s.min) / std::abs(*s.median) * 100;
    return s;
}

bool isPartial(const json& run) {
    const auto p = run.find("partial");
    // A run counts as partial when "partial" is true or when it has any "error" field.
    return (p != run.end() && *p == true) || run.contains("error");
}

}  // namespace

CompareInput compareInputFromText(std::string file, std::string_view text) {
    CompareInput in;
    in.file = std::move(file);
    // The size is checked before parsing, so an oversized file costs no parse. The shift by 20
    // writes the cap in MiB.
    if (text.size() > kCompareMaxReportBytes) {
        in.problem = "larger than " + std::to_string(kCompareMaxReportBytes >> 20) + " MiB";
        return in;
    }
    bool tooDeep = false;
    // A container past the bound is dropped unbuilt; the parser itself keeps
    // its place without recursion, so the rest of the text costs no stack.
    const json::parser_callback_t bound = [&tooDeep](int depth, json::parse_event_t event, json&) {
        // Returning false makes the parser drop the container. The tooDeep flag then refuses the
        // whole report after the parse returns.
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= static_cast<int>(kCompareMaxDepth)) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    json parsed;
    try {
        parsed = json::parse(text.begin(), text.end(), bound);
    } catch (const json::exception& e) {
        // Not only parse_error: a number past a double's range (1e400) is
        // out_of_range.
        in.problem = std::string("not JSON: ") + e.what();
        return in;
    } catch (const std::exception& e) {
        in.problem = std::string("cannot be parsed: ") + e.what();
        return in;
    }
    if (tooDeep) {
        in.problem = "not a report: nested deeper than " + std::to_string(kCompareMaxDepth);
        return in;
    }
    if (!parsed.is_object()) {
        in.problem = std::string("not a report: a JSON ") + parsed.type_name() + ", not an object";
        return in;
    }
    // A report of no number is older than the numbering, and reads as 1 does.
    if (const auto n = parsed.find("schema"); n != parsed.end()) {
        // The schema must be an integer of at least 1; a value such as 2.5 or "1" is refused.
        if (!n->is_number_integer() || n->get<std::int64_t>() < 1) {
            in.problem = "not a report: schema " + n->dump(-1, ' ', false, json::error_handler_t::replace) +
                         " is no schema number";
            return in;
        }
        // A higher number is refused because fields may change type or meaning under a new number.
        if (n->get<std::int64_t>() > kReportSchema) {
            in.problem = "schema " + std::to_string(n->get<std::int64_t>()) +
                         ", written by a newer morvick; this one reads schema " + std::to_string(kReportSchema) +
                         " and older";
            return in;
        }
    }
    const auto bytes = parsed.find("processed_bytes");
    // processed_bytes being a number is the only check that makes an object a report.
    if (bytes == parsed.end() || !bytes->is_number()) {
        in.problem = "not a report: no processed_bytes";
        return in;
    }
    in.report = std::move(parsed);
    return in;
}

std::vector<CompareDifference> measuredDifferences(const std::vector<CompareInput>& olds,
                                                   const std::vector<CompareInput>& news) {
    std::vector<CompareDifference> out;
    // With no first old report there is nothing to compare against, so the list is empty.
    if (olds.empty() || !olds.front().report) return out;
    const CompareInput& first = olds.front();
    const auto check = [&](const CompareInput& other) {
        if (!other.report) return;
        for (const MeasuredField& f : kMeasured) {
            const json a = measuredValue(*first.report, f);
            const json b = measuredValue(*other.report, f);
            if (a == b) continue;
            // Each differing field gives one entry per report, naming both files and both values.
            out.push_back({other.file, f.name,
                           other.file + ": " + f.name + " " + valueText(b) + " differs from " + first.file + "'s " +
                               valueText(a)});
        }
    };
    // Starts at 1, so the first report is never compared with itself.
    for (std::size_t i = 1; i < olds.size(); ++i) check(olds[i]);
    for (const CompareInput& n : news) check(n);
    return out;
}

Comparison compareReportSets(const std::vector<CompareInput>& olds, const std::vector<CompareInput>& news) {
    Comparison c;
    bool fleet = false;
    // The fleet flag is shared by both sides, so every run has the same rows and the indices line
    // up.
    for (const auto* side : {&olds, &news})
        for (const CompareInput& in : *side)
            if (in.report && isFleetReport(*in.report)) fleet = true;
    // Each side's runs, measure by measure.
    const auto measuresOf = [&](const std::vector<CompareInput>& side, std::vector<std::string>& files) {
        std::vector<std::vector<ComparedMeasure>> runs;
        for (const CompareInput& in : side) {
            files.push_back(in.file);
            if (!in.report) continue;
            // A partial run is listed, and its figures still count toward the medians.
            if (isPartial(*in.report)) c.partialFiles.push_back(in.file);
            // An input without a report adds its file name but no run.
            runs.push_back(runMeasures(*in.report, fleet));
        }
        return runs;
    };
    const auto a = measuresOf(olds, c.oldFiles);
    const auto b = measuresOf(news, c.newFiles);
    // runMeasures on an empty object gives only the row list, labels and keys, with no values. The
    // same fleet flag makes its length match every run's.
    const std::vector<ComparedMeasure> names = runMeasures(json::object(), fleet);
    // names.size() stands for "not found", which the check against r.size() in figure then treats
    // as no time.
    std::size_t slowestTime = names.size();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].key == "slowest_time") slowestTime = i;
    const auto figure = [&](const std::vector<std::vector<ComparedMeasure>>& runs, std::size_t i) {
        std::vector<double> values;
        for (const auto& r : runs)
            if (r[i].first) values.push_back(*r[i].first);
        SideFigure s = sideFigure(std::move(values));
        // Only the slowest_file row carries text, "-", even on an empty report, so this test tells
        // the text row apart from the numeric ones.
        if (names[i].firstText.empty()) return s;
        // A text row names the file of the side's slowest run.
        std::optional<double> longest;
        s.text = "-";
        for (const auto& r : runs) {
            const std::optional<double> t = slowestTime < r.size() ? r[slowestTime].first : std::nullopt;
            const bool first = s.text == "-" && !longest;
            // The first run always supplies the text, and a run whose slowest time is longer
            // replaces it. With slowest times of 12 ms and 30 ms, the 30 ms run's path is shown.
            if (first || (t && (!longest || *t > *longest))) {
                s.text = r[i].firstText;
                longest = t;
            }
        }
        return s;
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        ComparisonRow row{names[i], figure(a, i), figure(b, i)};
        row.measure.first = row.old.median;
        row.measure.second = row.now.median;
        row.measure.firstText = row.old.text;
        row.measure.secondText = row.now.text;
        // The change is taken between the two sides' medians: old 10 and new 12 give 20 %.
        setChange(row.measure);
        c.rows.push_back(std::move(row));
    }
    return c;
}

// A linear search that returns the first row with that key.
const ComparisonRow* comparisonRow(const Comparison& c, std::string_view key) {
    for (const ComparisonRow& r : c.rows)
        if (r.measure.key == key) return &r;
    return nullptr;
}

}  // namespace morvick
