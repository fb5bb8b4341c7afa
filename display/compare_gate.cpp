/*
 * Parses the text of --fail-if into gate conditions and checks them against a comparison.
 * parseGateConditions splits the text at commas and hands each piece to parseOne. parseOne reads a
 * measure key, an operator and a per cent limit, and refuses a limit pointing the wrong way for
 * the measure; a refusal is a message in `problem`. The accepted keys and their directions come
 * from runMeasures applied to an empty JSON object, keeping those with no first text. checkGate
 * looks up each condition's row and fails it when the change passes the limit or a figure is
 * missing.
 */
#include "display/compare_gate.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "text/utf8.h"

namespace morvick {
namespace {

using Better = ComparedMeasure::Better;

bool isSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A key of a text measure gives nullopt, the same as an unknown key, so no gate can name it.
std::optional<Better> betterOf(std::string_view key) {
    for (const ComparedMeasure& m : runMeasures(nlohmann::json::object(), true))
        if (m.key == key && m.firstText.empty()) return m.better;
    return std::nullopt;
}

std::string keyList() {
    std::string out;
    for (const std::string& k : gateMeasureKeys()) out += (out.empty() ? "" : ", ") + k;
    return out;
}

// "%+g" always prints the sign: -10 gives "-10%", 50 gives "+50%".
std::string limitText(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%+g%%", v);
    return text;
}

// One condition, or empty with `problem` set.
std::optional<GateCondition> parseOne(std::string_view given, std::string& problem) {
    const std::string_view s = trimmed(given);
    GateCondition c;
    c.text = std::string(s);
    const std::string quoted = "'" + printableText(c.text) + "'";
    std::size_t i = 0;
    while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= '0' && s[i] <= '9') || s[i] == '_')) ++i;
    c.key = std::string(s.substr(0, i));
    if (c.key.empty()) {
        problem = quoted + ": no measure before the comparison (one of " + keyList() + ")";
        return std::nullopt;
    }
    const std::optional<Better> better = betterOf(c.key);
    if (!better) {
        problem = quoted + ": no measure named '" + c.key + "' (one of " + keyList() + ")";
        return std::nullopt;
    }
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i < s.size() && (s[i] == '<' || s[i] == '>')) {
        c.below = s[i] == '<';
        ++i;
        if (i < s.size() && s[i] == '=') {
            c.orEqual = true;
            ++i;
        }
    } else {
        problem = quoted + ": no '<' or '>' after " + c.key;
        return std::nullopt;
    }
    while (i < s.size() && isSpace(s[i])) ++i;
    // A sign, digits, a point and digits, then "%": the limit is a change in
    // per cent, never a bare figure in some unit.
    const std::size_t from = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digitsFrom = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    bool digits = i > digitsFrom;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t fraction = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        // Digits are needed on both sides of a point when there is one, so "5.%" and ".5%" are
        // refused.
        digits = digits && i > fraction;
    }
    const std::string_view number = s.substr(from, i - from);
    while (i < s.size() && isSpace(s[i])) ++i;
    // Only spaces may stand between the number and '%', and '%' must be the last character of the
    // trimmed condition.
    if (!digits || i >= s.size() || s[i] != '%' || i + 1 != s.size()) {
        problem = quoted + ": the limit is a change in per cent, such as -10% or +50%";
        return std::nullopt;
    }
    // std::from_chars takes a '-' but not a '+', so a leading '+' is dropped first.
    const std::string_view unsignedPart = number.front() == '+' ? number.substr(1) : number;
    const auto [end, ec] = std::from_chars(unsignedPart.data(), unsignedPart.data() + unsignedPart.size(),
                                           c.limitPercent);
    // Refused when from_chars fails, for example on a range error, stops before the end, or yields
    // a value that is not finite.
    if (ec != std::errc() || end != unsignedPart.data() + unsignedPart.size() || !std::isfinite(c.limitPercent)) {
        problem = quoted + ": the limit is not a number that can be used";
        return std::nullopt;
    }
    // A gate written the wrong way round would fail every run that got
    // better, or pass every one that got worse.
    if (*better == Better::Higher && (!c.below || c.limitPercent > 0)) {
        problem = quoted + ": " + c.key + " is better higher, so its limit is a loss, such as " + c.key + "<" +
                  limitText(-std::abs(c.limitPercent == 0 ? 10 : c.limitPercent));
        return std::nullopt;
    }
    if (*better == Better::Lower && (c.below || c.limitPercent < 0)) {
        problem = quoted + ": " + c.key + " is better lower, so its limit is a rise, such as " + c.key + ">" +
                  limitText(std::abs(c.limitPercent == 0 ? 10 : c.limitPercent));
        return std::nullopt;
    }
    return c;
}

}  // namespace

// Uses the same filter as betterOf, so each key listed here is one a condition accepts.
std::vector<std::string> gateMeasureKeys() {
    std::vector<std::string> keys;
    for (const ComparedMeasure& m : runMeasures(nlohmann::json::object(), true))
        if (m.firstText.empty()) keys.push_back(m.key);
    return keys;
}

std::vector<GateCondition> parseGateConditions(std::string_view text, std::string& problem) {
    std::vector<GateCondition> out;
    problem.clear();
    // An empty piece anywhere is refused, so "speed<-10%," fails on the empty text after its
    // comma, and so does an empty --fail-if.
    const std::string whole = printableText(text);
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view one = text.substr(0, comma);
        if (trimmed(one).empty()) {
            problem = "'" + whole + "': an empty condition";
            return {};
        }
        // The first bad piece ends the parse and drops the conditions read so far: the result
        // holds every condition or none.
        std::optional<GateCondition> c = parseOne(one, problem);
        if (!c) return {};
        out.push_back(std::move(*c));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::vector<GateVerdict> checkGate(const std::vector<GateCondition>& conditions, const Comparison& c) {
    std::vector<GateVerdict> out;
    for (const GateCondition& g : conditions) {
        GateVerdict v;
        v.condition = g;
        const ComparisonRow* row = comparisonRow(c, g.key);
        // A condition that cannot be checked counts as failed, and `why` names the missing side.
        if (!row || !row->measure.first || !row->measure.second) {
            v.unknown = true;
            v.failed = true;
            v.why = !row ? "not a measure of these reports"
                    : !row->measure.first ? "no figure in the old runs"
                                          : "no figure in the new runs";
            out.push_back(std::move(v));
            continue;
        }
        const double a = *row->measure.first, b = *row->measure.second;
        if (row->measure.changePercent) {
            v.changePercent = *row->measure.changePercent;
        } else {
            // From an old 0 any new figure is an unbounded change.
            constexpr double inf = std::numeric_limits<double>::infinity();
            v.changePercent = b == a ? 0.0 : b > a ? inf : -inf;
        }
        const double x = *v.changePercent;
        // For "speed<-10%" and a change of -23.4, -23.4 < -10 fails; exactly -10 passes unless
        // written "<=". A rise from an old 0, +infinity, fails any ">" condition.
        v.failed = g.below ? (g.orEqual ? x <= g.limitPercent : x < g.limitPercent)
                           : (g.orEqual ? x >= g.limitPercent : x > g.limitPercent);
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace morvick
