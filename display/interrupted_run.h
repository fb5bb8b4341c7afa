#pragma once
// A run interrupted while files were being read: each file cut off is named,
// its bytes are counted apart from the whole files', and the table's Average,
// Max and speed are over the same whole files (a cut file's time is no file's
// time). A completed run has no file cut off, and its figures keep their
// meaning unchanged.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "display/number_forms.h"

namespace morvick {

struct RunResult;
class TWorkThread;

// Takes the worker's cut-off files into r.interrupted and puts the table's
// figures (processed size, average time, speed) on the whole files alone;
// r.processedBytes stays every byte read, which the timeline and the
// readers' rows go by. Call it after the figures' last refresh.
void setInterruptedApart(const TWorkThread& worker, RunResult& r);

// The bytes of the cut-off files, counted in r.processedBytes.
std::int64_t interruptedBytes(const RunResult& r);

// Adds interrupted_file (the first file cut off, or null) and, with several
// readers, interrupted_files (all of them) to a report object.
void addInterruptedJson(const RunResult& r, nlohmann::json& j);

// The text report's "Interrupted:" line; "" when no file was cut off.
std::string interruptedText(const RunResult& r, const NumberForms& forms = {});

}  // namespace morvick
