#pragma once
// The printed forms of a comparison (report_compare.h) and its gate
// (compare_gate.h): text for a terminal, a Markdown table for a CI job's
// summary page, or one JSON object. Every figure of the text and the table
// is written by compareFigureText and compareChangeText, in `forms`.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "display/compare_gate.h"
#include "display/number_forms.h"
#include "display/report_compare.h"

namespace morvick {

// A figure with its unit ("16.8 MB/s", "151500 bytes", "3"), or "-".
std::string compareFigureText(const std::optional<double>& v, const ComparedMeasure& m, const NumberForms& forms);
// A change in per cent with its sign ("+7.1 %", "-23.4 %", "0.0 %"), "from 0"
// for a change from an old 0, "" when there is none.
std::string compareChangeText(const std::optional<double>& percent, const NumberForms& forms);

std::string compareTextReport(const Comparison& c, const std::vector<GateVerdict>& gate, const NumberForms& forms = {});
std::string compareMarkdownReport(const Comparison& c, const std::vector<GateVerdict>& gate,
                                  const NumberForms& forms = {});
// kind "comparison"; names are valid UTF-8 (invalid bytes escaped).
nlohmann::json compareReportObject(const Comparison& c, const std::vector<GateVerdict>& gate);
// compareReportObject, indented by two, ending in a newline.
std::string compareJsonReport(const Comparison& c, const std::vector<GateVerdict>& gate);

// One line that says how a condition of the gate came out
// ("speed<-10%: failed, speed -23.4 % (16.8 MB/s to 12.9 MB/s)").
std::string gateVerdictText(const GateVerdict& v, const Comparison& c, const NumberForms& forms = {});

}  // namespace morvick
