#pragma once
// The gate of `morvick-cli compare --fail-if`: conditions on the change of a
// measure in per cent, each one true when the new runs are worse than the
// old by more than its limit.
//
//   condition := measure ws* ( "<" | "<=" | ">" | ">=" ) ws* limit ws*
//   limit     := [ "+" | "-" ] digits [ "." digits ] "%"
//   measure   := a key of the compared measures ("speed", "open_p50", ...)
//
// One --fail-if may hold several, separated by commas. A measure that is
// better higher takes "<" with a limit of 0 or below ("speed<-10%": fail
// when the speed fell by more than 10 %), one that is better lower takes ">"
// with a limit of 0 or above ("open_p50>+50%"); a measure that only
// describes the run (files, bytes) takes either. Outside input: any text
// gives a condition or a problem, never a throw.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/report_compare.h"

namespace morvick {

struct GateCondition {
    std::string text;  // as given, trimmed
    std::string key;   // the measure
    bool below = true;    // "<" or "<="; else ">" or ">="
    bool orEqual = false;
    double limitPercent = 0;
};

// The conditions in `text`, or none with `problem` saying what is wrong
// ("'speed<10%': speed is better higher, so its limit is a loss: speed<-10%").
std::vector<GateCondition> parseGateConditions(std::string_view text, std::string& problem);

// The keys a condition may name, in the measures' order, for messages and
// the help.
std::vector<std::string> gateMeasureKeys();

struct GateVerdict {
    GateCondition condition;
    bool failed = false;
    // The condition could not be checked (a side lacks the figure): a gate
    // that cannot check fails, and says why.
    bool unknown = false;
    std::optional<double> changePercent;  // as checked; +-infinity from an old 0
    std::string why;  // for an unknown one: "no figure in the old runs"
};

std::vector<GateVerdict> checkGate(const std::vector<GateCondition>& conditions, const Comparison& c);

}  // namespace morvick
