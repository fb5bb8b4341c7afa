// A report text as morvick-cli compare takes it in, against what any
// comparison must hold: no throw and no crash on any text, a problem named
// whenever no report came out, a report compared with itself differs in
// nothing and changes by nothing, and every printed form is whole (the JSON
// one parses back).

#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "display/compare_text.h"
#include "display/report_compare.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvick;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CompareInput in = compareInputFromText("r.json", text);
    fuzz::check(in.report.has_value() != !in.problem.empty(), "a report or a problem, never both or neither");
    if (!in.report) return 0;
    fuzz::check(in.report->is_object(), "a report is an object");
    fuzz::check(measuredDifferences({in}, {in, in}).empty(), "a report differs from itself");
    const Comparison c = compareReportSets({in, in}, {in});
    for (const ComparisonRow& r : c.rows) {
        const ComparedMeasure& m = r.measure;
        if (m.changePercent && std::isfinite(*m.first))
            fuzz::check(*m.changePercent == 0 || std::isnan(*m.changePercent), "a run changed against itself");
        fuzz::check(m.first.has_value() == m.second.has_value(), "one side of the same run lacks a figure");
    }
    std::string problem;
    const std::vector<GateVerdict> gate = checkGate(parseGateConditions("speed<-10%,failures>0%", problem), c);
    fuzz::check(problem.empty(), "the fixed gate parses");
    compareTextReport(c, gate);
    compareMarkdownReport(c, gate);
    const std::string out = compareJsonReport(c, gate);
    fuzz::check(nlohmann::json::accept(out), "the JSON form parses back");
    return 0;
}
