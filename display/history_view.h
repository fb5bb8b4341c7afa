#pragma once
// What the History window shows of each run, and of two runs side by side,
// from the history's JSON lines. Fields a line lacks (an older or a
// hand-edited line) show as "-" (or stay empty) rather than stopping the list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvick {

struct HistoryRowText {
    // As the line has it (UTC, ISO 8601), else when its read test ended; ""
    // when it has neither.
    std::string finishedAt;
    // The start directory; for a fleet's merged report (kind "fleet") its
    // host count and run id instead ("Fleet of 3 hosts, run nightly-7").
    std::string directory;
    std::string masks;       // joined by spaces
    std::string cache;       // "cold" or "as found"
    // Numbers, for the window to write in the user's forms; empty where the
    // line lacks them.
    std::optional<std::int64_t> files;     // processed
    std::optional<std::int64_t> bytes;     // processed
    std::optional<double> bytesPerSecond;  // the headline speed (speed_terms.h)
    std::optional<std::int64_t> failures;
    bool partial = false;    // the run was stopped before its end
    bool fleet = false;      // a merged report of several hosts
};

HistoryRowText historyRow(const nlohmann::json& run);

// One run's value of a compared field. Numbers stay numbers, for a front
// end to write in the user's forms: an integer exactly (a 64-bit byte count
// never goes through a double), a decimal with the decimals it is written
// with.
struct FieldValue {
    enum class Kind {
        Missing,  // the line lacks the field, or holds null: shown as "-"
        Integer,  // `integer`, then `unit` when it has one ("3 entries")
        Decimal,  // `decimal` to `decimals` places, in fixed point
        Text,     // `text` as it is ("/mnt/data", "yes", "none")
        List,     // `items` (none of them a List), joined by "; "; "none" when empty
    };
    Kind kind = Kind::Missing;
    std::int64_t integer = 0;
    double decimal = 0;
    // Up to six, fewer where the rest would be zeros, and fewer for a large
    // value: about six significant digits in all.
    int decimals = 0;
    std::string text;
    // After an Integer: "entries" for the length of a list of objects, or of
    // a list too long to show ("values"); "" for a plain number.
    std::string unit;
    std::vector<FieldValue> items;

    // An Integer or Decimal that is a plain number (no unit), as a double.
    std::optional<double> number() const;
    bool operator==(const FieldValue&) const = default;
};

struct ComparedField {
    std::string field;   // dotted for nested values ("file_time_ns.p50"), as in the JSON
    std::string name;    // for a reader (readableFieldName): "File time, median (ns)"
    FieldValue first, second;
    bool differs = false;
    // (second - first) / first in per cent, where both are plain numbers and
    // the first is not 0.
    std::optional<double> changePercent;
};

// Lists of more values than this show their count instead.
inline constexpr std::size_t kListValuesShown = 8;

// Every field of either run, the ones a reader looks at first (what was
// measured, then the totals and speeds) leading, the rest by their JSON
// name. A list of plain values shows them, up to kListValuesShown; a longer
// list, or one of objects (the failures), shows its length. Booleans read
// "yes" and "no", an empty object or list "none".
std::vector<ComparedField> compareRuns(const nlohmann::json& first, const nlohmann::json& second);

}  // namespace morvick
