#pragma once
// The figures of two runs that a reader compares first, in words and units,
// from their history lines: the headline speed, the read-time speed, files, bytes, read time, cache share,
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
    std::string label;  // kSpeedLabel (speed_terms.h), "Files read", ...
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
    // The measure's short name, as `morvick-cli compare` and its --fail-if
    // take it ("speed", "open_p50"); stable across versions.
    std::string key;
    // Which way is better, so that a gate knows a loss from a gain; Neither
    // for what only describes the run (files, bytes, the cache share).
    enum class Better { Neither, Higher, Lower } better = Better::Neither;
};

// The rows in the order they are read, each present whether or not the runs
// have it; when either run is a fleet's merged report, its host count, its
// common window's speed and its start skew follow the close times. `first` is
// the older run. A fleet's speed is its bytes over its span, as a run's is
// over its read time.
std::vector<ComparedMeasure> comparedMeasures(const nlohmann::json& first, const nlohmann::json& second);

// One run's measures, in comparedMeasures' order, with its values in `first`
// (and firstText); `withFleet` adds a fleet's rows. The per-run half of
// comparedMeasures, for a comparison of several runs a side.
std::vector<ComparedMeasure> runMeasures(const nlohmann::json& run, bool withFleet);

// A fleet's merged report (kind "fleet").
bool isFleetReport(const nlohmann::json& run);

// (second - first) / first in per cent into m.changePercent, where both are
// there and the first is not 0.
void setChange(ComparedMeasure& m);

}  // namespace morvick
