/*
 * Turns the JSON report into two CSV rows. flatten walks the report object depth first and appends
 * every key and its value in step, so that the header row and the value row line up column for
 * column. csvReport writes the two rows with csvRow.
 */
#include "display/report_csv.h"

#include "text/csv.h"

namespace morvick {
namespace {

using nlohmann::json;

std::string scalarText(const json& v) {
    // Null becomes an empty field, and a string loses its JSON quotes.
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    // Names were escaped by reportObject; replace is the last guard.
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

void flatten(const json& object, const std::string& prefix, std::vector<std::string>& keys,
             std::vector<std::string>& values) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string key = prefix + it.key();
        const json& v = it.value();
        if (v.is_object()) {
            // A nested object's keys get the parent's key and a dot as prefix, one recursion per
            // level: "file_time_ns.p50".
            flatten(v, key + ".", keys, values);
        } else if (key == "masks" && v.is_array()) {
            // The masks themselves, as the mask field takes them.
            keys.push_back(key);
            std::string joined;
            // ["*.bin","*.txt"] becomes "*.bin;*.txt". The key carries its prefix, so only a
            // top-level key spelled exactly "masks" is joined this way.
            for (const json& m : v) joined += (joined.empty() ? "" : ";") + scalarText(m);
            values.push_back(joined);
        } else {
            keys.push_back(key);
            // Any other array gives its element count: a "failed" list of 3 entries writes "3".
            values.push_back(v.is_array() ? std::to_string(v.size()) : scalarText(v));
        }
    }
}

}  // namespace

std::string csvReport(const RunResult& r) {
    std::vector<std::string> keys, values;
    flatten(reportObject(r), "", keys, values);
    return csvRow(keys) + csvRow(values);
}

}  // namespace morvick
