#pragma once
// What a report says of a run's readers: one JSON row per reader, the span
// in which all of them had work, and the text report's line for them. Built
// from the worker's figures (worker/reader_figures.h) by the command line
// and by the window's saved report alike.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "display/number_forms.h"
#include "worker/reader_figures.h"

namespace morvick {

// A run's readers as the report gives them.
struct ReadersFigures {
    int count = 1;                    // the readers the run was asked for
    std::vector<ReaderFigures> rows;  // one a reader, in the readers' order
    AllActiveSpan allActive;
};

// Bytes per second of `bytes` over `ns`; empty when no time passed.
std::optional<double> bytesPerSecond(std::int64_t bytes, std::uint64_t ns);

// The JSON "per_thread" array: {reader, files, bytes, busy_ns,
// bytes_per_second}, the speed over the reader's own busy time (null when it
// had none), so that a reader that waited for work is not counted slow.
nlohmann::json perThreadJson(const std::vector<ReaderFigures>& rows);
// The JSON "all_active" object: {known, ns, bytes, bytes_per_second}, the
// speed null unless the span is known and lasted.
nlohmann::json allActiveJson(const AllActiveSpan& span);

// The reader with the lowest speed over its busy time, a reader that read
// nothing counting as the slowest of all; empty when there are no rows.
std::optional<std::size_t> slowestReader(const std::vector<ReaderFigures>& rows);

// The text report's line for the readers ("Readers:  ...\n"): how many, the
// speed while all had work, and the slowest reader's share of the bytes.
// Empty with one reader, so that one reader's report reads as it always did.
std::string readersLine(const ReadersFigures& readers, const NumberForms& forms = {});

}  // namespace morvick
