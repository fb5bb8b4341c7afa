#pragma once
// What the History window shows of each run, and of two runs side by side,
// from the history's JSON lines. Fields a line lacks (an older or a
// hand-edited line) show as "-" rather than stopping the list.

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
    std::string files;       // processed, grouped ("1.234")
    std::string bytes;       // processed, grouped
    std::string speed;       // "12.3 MB/s" (10^6 bytes) over the read time
    std::string failures;
    bool partial = false;    // the run was stopped before its end
    bool fleet = false;      // a merged report of several hosts
};

HistoryRowText historyRow(const nlohmann::json& run);

struct ComparedField {
    std::string field;   // dotted for nested values ("file_time_ns.p50")
    std::string first, second;  // "-" where that run lacks it
    bool differs = false;
};

// Every field of either run, the ones a reader looks at first (what was
// measured, then the totals and speeds) leading, the rest by name. Lists of
// plain values are joined by spaces; a list of objects (the failures) shows
// its length. Decimal numbers are written in fixed point, never with an
// exponent.
std::vector<ComparedField> compareRuns(const nlohmann::json& first, const nlohmann::json& second);

}  // namespace morvick
