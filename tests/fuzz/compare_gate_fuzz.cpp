// The --fail-if grammar against what it promises: any text gives conditions
// or a problem, never both, never a throw; each condition names a measure,
// is written the way round that its measure's better side asks, and parses
// again to itself from its own text; its verdict on a fixed comparison is
// the comparison of the change with the limit.

#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "display/compare_gate.h"
#include "display/compare_text.h"
#include "display/report_compare.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

const morvick::Comparison& fixedComparison() {
    static const morvick::Comparison c = [] {
        const auto run = [](double ms, int failures) {
            return morvick::compareInputFromText(
                "r.json", nlohmann::json{{"processed_bytes", 1000000}, {"processed_files", 10}, {"elapsed_ms", ms},
                                         {"read_seconds", ms / 1000}, {"failures", failures}}
                              .dump());
        };
        return morvick::compareReportSets({run(1000, 0)}, {run(1250, 2)});
    }();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morvick;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem = "left over";
    const std::vector<GateCondition> conditions = parseGateConditions(text, problem);
    fuzz::check(conditions.empty() != problem.empty(), "conditions or a problem");
    const std::vector<std::string> keys = gateMeasureKeys();
    for (const GateCondition& c : conditions) {
        bool known = false;
        for (const std::string& k : keys) known = known || k == c.key;
        fuzz::check(known, "a condition names a measure");
        fuzz::check(std::isfinite(c.limitPercent), "a finite limit");
        std::string again;
        const std::vector<GateCondition> twice = parseGateConditions(c.text, again);
        fuzz::check(twice.size() == 1 && twice[0].key == c.key && twice[0].below == c.below &&
                        twice[0].orEqual == c.orEqual && twice[0].limitPercent == c.limitPercent,
                    "a condition's own text parses to it");
    }
    const Comparison& fixed = fixedComparison();
    const std::vector<GateVerdict> verdicts = checkGate(conditions, fixed);
    fuzz::check(verdicts.size() == conditions.size(), "a verdict for each condition");
    for (const GateVerdict& v : verdicts) {
        if (v.unknown) {
            fuzz::check(v.failed, "a condition that cannot be checked fails");
            continue;
        }
        fuzz::check(v.changePercent.has_value(), "a checked condition has its change");
        const double x = *v.changePercent, l = v.condition.limitPercent;
        const bool want = v.condition.below ? (v.condition.orEqual ? x <= l : x < l)
                                            : (v.condition.orEqual ? x >= l : x > l);
        fuzz::check(v.failed == want, "the verdict is the change against the limit");
        gateVerdictText(v, fixed);
    }
    return 0;
}
