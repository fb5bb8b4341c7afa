#pragma once
// Two sets of saved reports compared, as `morvick-cli compare` does: the
// measures of the History window's Compare (run_comparison.h), each the
// median of its side's runs with the spread between them, and the change in
// per cent. Reports are outside input: any text gives a named problem, never
// a throw, and nesting is bounded before anything walks the value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "display/run_comparison.h"

namespace morvick {

// Larger report files are refused unread: a report with its 1,000 failures
// and 1,000 changed paths of 4 KiB each stays under 16 MiB.
inline constexpr std::size_t kCompareMaxReportBytes = 64u << 20;
// Deeper nesting than any report has (it nests four deep) is refused.
inline constexpr std::size_t kCompareMaxDepth = 32;

struct CompareInput {
    std::string file;
    std::optional<nlohmann::json> report;  // a JSON object; empty on a problem
    std::string problem;                   // why not: "not JSON: ...", "nested deeper than 32", ...
};

// The text of a report file taken in: parsed with its nesting bounded, and
// checked to be one run's or a fleet's report (an object with
// processed_bytes). Never throws.
CompareInput compareInputFromText(std::string file, std::string_view text);

// One field that says what was measured, differing between two reports.
struct CompareDifference {
    std::string file;   // the report that differs from the first old one
    std::string field;  // "start_dir", "masks", "recursive", "readers", "cache", "read_size", "shard"
    std::string text;   // "b.json: masks [\"*.bin\"] differ from a.json's [\"*.*\"]"
};

// Every report against the first of `olds` in what it measured: the start
// directory, the masks, the recursion, the readers, the cache mode, the read
// size and the shard. A field that both lack is no difference.
std::vector<CompareDifference> measuredDifferences(const std::vector<CompareInput>& olds,
                                                   const std::vector<CompareInput>& news);

// One side's figure of a measure over its runs.
struct SideFigure {
    std::optional<double> median;  // over the runs that have the figure
    std::optional<double> min, max;
    std::size_t runs = 0;          // that have it
    // (max - min) / median in per cent, with two runs or more and a median
    // that is not 0.
    std::optional<double> spreadPercent;
    std::string text;  // a text measure (the slowest file): the slowest run's
};

struct ComparisonRow {
    ComparedMeasure measure;  // first, second: the medians; its change is theirs
    SideFigure old, now;
};

struct Comparison {
    std::vector<std::string> oldFiles, newFiles;
    std::vector<ComparisonRow> rows;  // in comparedMeasures' order
    std::vector<CompareDifference> differences;  // compared anyway (--force)
    std::vector<std::string> partialFiles;       // interrupted or stopped runs
};

// Both sides' medians and the change of each measure. Every input must hold
// a report; `olds` and `news` are each at least one.
Comparison compareReportSets(const std::vector<CompareInput>& olds, const std::vector<CompareInput>& news);

// The row of a measure by its key, or null.
const ComparisonRow* comparisonRow(const Comparison& c, std::string_view key);

}  // namespace morvick
