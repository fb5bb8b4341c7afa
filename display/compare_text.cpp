/*
 * Renders a comparison and its gate verdicts as aligned terminal text, a Markdown table or a JSON
 * object. All three walk the comparison's rows in order. A row with text shows the old and the new
 * text. Any other row shows the old figure, the new figure and the change. Spread columns appear
 * when either side has several runs. Text and Markdown figures are formatted through `forms`. The
 * JSON keeps raw numbers, with null for a missing or non-finite value, and escapes invalid UTF-8
 * in names and texts.
 */
#include "display/compare_text.h"

#include <cmath>

#include "display/report_schema.h"
#include "text/utf8.h"

namespace morvick {
namespace {

using nlohmann::json;
using Better = ComparedMeasure::Better;

// Right-aligns; a string as wide as `width` or wider is returned unchanged and pushes the later
// columns right.
std::string pad(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Left-aligns and always leaves at least one space after, so a key of 14 or more characters stays
// apart from the next column.
std::string left(const std::string& s, std::size_t width) {
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

// A measure counts as text when either side has text, and its rows then show no figures.
bool isText(const ComparedMeasure& m) { return !m.firstText.empty() || !m.secondText.empty(); }

bool severalRuns(const Comparison& c) { return c.oldFiles.size() > 1 || c.newFiles.size() > 1; }

// Three files give "a, b, c (the median of 3 runs)"; one file gives its name alone.
std::string filesText(const std::vector<std::string>& files) {
    std::string out;
    for (const std::string& f : files) out += (out.empty() ? "" : ", ") + printableText(f);
    if (files.size() > 1) out += " (the median of " + std::to_string(files.size()) + " runs)";
    return out;
}

// A spread needs at least two runs; one run or a missing spread shows "-".
std::string spreadText(const SideFigure& s, const NumberForms& forms) {
    if (s.runs < 2) return "-";
    if (!s.spreadPercent) return "-";
    return forms.decimalOf(*s.spreadPercent, 1) + " %";
}

// Markdown keeps a cell's text as it is only with its marks escaped.
std::string markdownCell(const std::string& s) {
    std::string out;
    for (const char c : printableText(s)) {
        // Each of these marks gets a backslash, so "a|b" becomes "a\|b" and cannot split a table
        // cell.
        if (std::string_view("\\`*_[]<>|#").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string betterName(Better b) {
    return b == Better::Higher ? "higher" : b == Better::Lower ? "lower" : "neither";
}

// JSON has no infinity or NaN, so those, like a missing value, become null.
json finiteOrNull(const std::optional<double>& v) {
    return v && std::isfinite(*v) ? json(*v) : json(nullptr);
}

json sideJson(const SideFigure& s, const ComparedMeasure& m) {
    if (isText(m)) return {{"text", escapeInvalidUtf8(s.text)}, {"runs", s.runs}};
    return {{"median", finiteOrNull(s.median)}, {"min", finiteOrNull(s.min)}, {"max", finiteOrNull(s.max)},
            {"runs", s.runs}, {"spread_percent", finiteOrNull(s.spreadPercent)}};
}

json filesJson(const std::vector<std::string>& files) {
    json a = json::array();
    for (const std::string& f : files) a.push_back(escapeInvalidUtf8(f));
    return a;
}

// Unknown verdicts count, since checkGate marks every unknown one failed.
bool gateFailed(const std::vector<GateVerdict>& gate) {
    for (const GateVerdict& v : gate)
        if (v.failed) return true;
    return false;
}

}  // namespace

std::string compareFigureText(const std::optional<double>& v, const ComparedMeasure& m, const NumberForms& forms) {
    if (!v || !std::isfinite(*v)) return "-";
    std::string number;
    // A count stays a count; a median between two counts keeps its half.
    if (m.decimals == 0 && std::abs(*v) < 9e15 && *v == std::floor(*v))
        number = forms.countOf(static_cast<std::int64_t>(*v));
    else
        number = forms.decimalOf(*v, m.decimals == 0 ? 1 : m.decimals);
    return m.unit.empty() ? number : number + " " + m.unit;
}

std::string compareChangeText(const std::optional<double>& percent, const NumberForms& forms) {
    if (!percent) return "";
    if (std::isinf(*percent)) return "from 0";
    // The sign is chosen after rounding to one decimal. So -0.04 gives "0.0 %" with no sign, and
    // 7.06 gives "+7.1 %".
    const double rounded = std::round(*percent * 10) / 10;
    return std::string(rounded > 0 ? "+" : rounded < 0 ? "-" : "") + forms.decimalOf(std::abs(rounded), 1) + " %";
}

std::string gateVerdictText(const GateVerdict& v, const Comparison& c, const NumberForms& forms) {
    const std::string cond = printableText(v.condition.text);
    // An unknown verdict prints no figures: "open_p50>+50%: failed, cannot be checked: open_p50
    // has no figure in the new runs".
    if (v.unknown) return cond + ": failed, cannot be checked: " + v.condition.key + " has " + v.why;
    const ComparisonRow* row = comparisonRow(c, v.condition.key);
    std::string out = cond + (v.failed ? ": failed, " : ": passed, ") + v.condition.key + " " +
                      compareChangeText(v.changePercent, forms);
    // The two figures are added only when the comparison has a row for the condition's key.
    if (row)
        out += " (" + compareFigureText(row->measure.first, row->measure, forms) + " to " +
               compareFigureText(row->measure.second, row->measure, forms) + ")";
    return out;
}

std::string compareTextReport(const Comparison& c, const std::vector<GateVerdict>& gate, const NumberForms& forms) {
    std::string out;
    out += "Old:            " + filesText(c.oldFiles) + "\n";
    out += "New:            " + filesText(c.newFiles) + "\n";
    for (const std::string& f : c.partialFiles)
        out += "Partial:        " + printableText(f) + " was interrupted or stopped: its figures are of what it read\n";
    for (const CompareDifference& d : c.differences)
        out += "Differs:        " + printableText(d.text) + " (compared with --force)\n";
    out += "\n";
    const bool spread = severalRuns(c);
    // The heading uses the same widths as the rows, 14 for the key, 16 per figure and 10 for the
    // change, so the columns line up while the values fit.
    out += left("", 14) + pad("Old:", 16) + pad("New:", 16) + pad("Change:", 10) + (spread ? "  Spread old/new:" : "") +
           "\n";
    for (const ComparisonRow& r : c.rows) {
        const ComparedMeasure& m = r.measure;
        if (isText(m)) {
            out += left(m.key, 14) + "old: " + printableText(m.firstText) + "\n";
            out += left("", 14) + "new: " + printableText(m.secondText) + "\n";
            continue;
        }
        out += left(m.key, 14) + pad(compareFigureText(m.first, m, forms), 16) +
               pad(compareFigureText(m.second, m, forms), 16) + pad(compareChangeText(m.changePercent, forms), 10);
        if (spread) out += "  " + spreadText(r.old, forms) + " / " + spreadText(r.now, forms);
        out += "\n";
    }
    out += "\nMeasures:       speed is the bytes over the test's elapsed time, read_speed the\n"
           "                bytes over the time inside the reads; morvick-cli compare --help\n"
           "                names every measure\n";
    if (!gate.empty()) {
        out += "\n";
        for (const GateVerdict& v : gate) out += "Gate:           " + gateVerdictText(v, c, forms) + "\n";
    }
    return out;
}

std::string compareMarkdownReport(const Comparison& c, const std::vector<GateVerdict>& gate,
                                  const NumberForms& forms) {
    std::string out;
    // The gate's outcome comes first, before the file names and the table.
    if (!gate.empty())
        out += gateFailed(gate) ? "**Gate failed**\n\n" : "**Gate passed**\n\n";
    // The two spaces before "\n" make a Markdown line break, keeping Old and New on separate lines
    // of one paragraph.
    out += "Old: " + markdownCell(filesText(c.oldFiles)) + "  \nNew: " + markdownCell(filesText(c.newFiles)) + "\n\n";
    for (const std::string& f : c.partialFiles)
        out += "- " + markdownCell(f) + " was interrupted or stopped: its figures are of what it read\n";
    for (const CompareDifference& d : c.differences) out += "- " + markdownCell(d.text) + " (compared with --force)\n";
    if (!c.partialFiles.empty() || !c.differences.empty()) out += "\n";
    const bool spread = severalRuns(c);
    // "--:" right-aligns the numeric columns; the row of cells below must have the same number of
    // columns as this heading.
    out += spread ? "| Measure | Old | New | Change | Spread old | Spread new |\n|---|--:|--:|--:|--:|--:|\n"
                  : "| Measure | Old | New | Change |\n|---|--:|--:|--:|\n";
    for (const ComparisonRow& r : c.rows) {
        const ComparedMeasure& m = r.measure;
        out += "| " + markdownCell(m.label) + " (`" + m.key + "`) | ";
        if (isText(m)) {
            // A text row leaves the change cell empty, and both spread cells as well when they are
            // shown.
            out += markdownCell(m.firstText) + " | " + markdownCell(m.secondText) + " | |";
            if (spread) out += " | |";
        } else {
            out += markdownCell(compareFigureText(m.first, m, forms)) + " | " +
                   markdownCell(compareFigureText(m.second, m, forms)) + " | " +
                   markdownCell(compareChangeText(m.changePercent, forms)) + " |";
            if (spread) out += " " + spreadText(r.old, forms) + " | " + spreadText(r.now, forms) + " |";
        }
        out += "\n";
    }
    if (!gate.empty()) {
        out += "\n";
        for (const GateVerdict& v : gate) out += "- " + markdownCell(gateVerdictText(v, c, forms)) + "\n";
    }
    return out;
}

json compareReportObject(const Comparison& c, const std::vector<GateVerdict>& gate) {
    json j;
    j["schema"] = kReportSchema;
    j["kind"] = "comparison";
    // A side's run count is the number of its files.
    j["old"] = {{"files", filesJson(c.oldFiles)}, {"runs", c.oldFiles.size()}};
    j["new"] = {{"files", filesJson(c.newFiles)}, {"runs", c.newFiles.size()}};
    j["partial_files"] = filesJson(c.partialFiles);
    json differences = json::array();
    for (const CompareDifference& d : c.differences)
        differences.push_back({{"file", escapeInvalidUtf8(d.file)}, {"field", d.field}, {"text", escapeInvalidUtf8(d.text)}});
    j["differences"] = std::move(differences);
    json measures = json::array();
    for (const ComparisonRow& r : c.rows) {
        const ComparedMeasure& m = r.measure;
        measures.push_back({{"key", m.key},
                            {"label", m.label},
                            {"unit", m.unit},
                            {"better", betterName(m.better)},
                            {"old", sideJson(r.old, m)},
                            {"new", sideJson(r.now, m)},
                            {"change_percent", finiteOrNull(m.changePercent)}});
    }
    j["measures"] = std::move(measures);
    json verdicts = json::array();
    for (const GateVerdict& v : gate)
        verdicts.push_back({{"condition", escapeInvalidUtf8(v.condition.text)},
                            {"measure", v.condition.key},
                            {"failed", v.failed},
                            {"unknown", v.unknown},
                            {"change_percent", finiteOrNull(v.changePercent)},
                            {"from_zero", v.changePercent && std::isinf(*v.changePercent)},
                            {"why", v.why.empty() ? json(nullptr) : json(v.why)}});
    j["gate"] = std::move(verdicts);
    j["gate_failed"] = gateFailed(gate);
    return j;
}

std::string compareJsonReport(const Comparison& c, const std::vector<GateVerdict>& gate) {
    // Indented by two, non-ASCII written as is, and any invalid UTF-8 left in a string replaced
    // instead of making dump throw.
    return compareReportObject(c, gate).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace morvick
