#pragma once
// The figures of two runs that a reader compares first, in words and units,
// from their history lines: speed, files, bytes, read time, cache share,
// failures, open and close times and the slowest file, each with its change
// in per cent. Numbers stay numbers here, so that a front end writes them in
// the user's own forms; every other field is for compareRuns'
// (history_view.h) details.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvick {

struct ComparedMeasure {
    std::string label;  // "Speed (bytes over the read time)"
    std::string unit;   // "MB/s", "bytes", "s", "ms", "%", or "" for a count
    int decimals = 0;   // how many the value is written with
    // Empty where that run's line lacks the figure.
    std::optional<double> first, second;
    // A row of text (the slowest file's path): the values are these, and
    // first, second and change stay empty.
    std::string firstText, secondText;
    // (second - first) / first in per cent; empty where either is missing or
    // the first is 0.
    std::optional<double> changePercent;
};

// The rows in the order they are read, each present whether or not the runs
// have it; when either run is a fleet's merged report, its host count, its
// common window's speed and its start skew follow the close times. `first` is
// the older run. A fleet's speed is its bytes over its span, as a run's is
// over its read time.
std::vector<ComparedMeasure> comparedMeasures(const nlohmann::json& first, const nlohmann::json& second);

}  // namespace morvick
