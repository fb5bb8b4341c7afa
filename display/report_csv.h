#pragma once
// The report as CSV: one header row and one row of the same fields as the
// JSON report (reportObject), flattened so that a spreadsheet opens it.

#include <string>

#include "display/run_report.h"

namespace morvick {

// Flattens reportObject(r) in its key order: a scalar as its JSON text
// (strings without their quotes, null as an empty field), a nested object as
// dotted keys ("file_time_ns.p50"), an array as its element count under its
// own key ("failed"), except the masks, joined by ";" as the mask field
// takes them ("*.bin;*.txt"). Both rows end in CRLF; fields are quoted as RFC 4180
// needs.
std::string csvReport(const RunResult& r);

}  // namespace morvick
