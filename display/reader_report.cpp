/*
 * Builds the readers' part of a report from their ReaderFigures rows. bytesPerSecond is the single
 * speed formula, used by the per-reader JSON rows, the all-active object, the choice of the
 * slowest reader and the text line, so all of them agree. When no time passed the speed is empty,
 * which the JSON writes as null.
 */
#include "display/reader_report.h"


namespace morvick {

std::optional<double> bytesPerSecond(std::int64_t bytes, std::uint64_t ns) {
    if (ns == 0) return std::nullopt;
    // Both values become doubles before multiplying, so bytes times 1e9 cannot overflow int64. For
    // example, 500,000,000 bytes over 2,000,000,000 ns gives 250,000,000 bytes a second.
    return static_cast<double>(bytes) * 1e9 / static_cast<double>(ns);
}

nlohmann::json perThreadJson(const std::vector<ReaderFigures>& rows) {
    using nlohmann::json;
    json a = json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ReaderFigures& f = rows[i];
        // A reader's own speed is its bytes over its own busy time, not over
        // the test's wall time: summed over readers these speeds say nothing
        // of the run, whose average is the total bytes over the wall time.
        const auto speed = bytesPerSecond(f.bytes, f.busyNs);
        // "reader" is the row's index, the readers' order.
        a.push_back({{"reader", i},
                     {"files", f.files},
                     {"bytes", f.bytes},
                     {"busy_ns", f.busyNs},
                     {"bytes_per_second", speed ? json(*speed) : json(nullptr)}});
    }
    return a;
}

nlohmann::json allActiveJson(const AllActiveSpan& span) {
    using nlohmann::json;
    // A span that is not known gets a null speed even when its ns is nonzero.
    const auto speed = span.known ? bytesPerSecond(span.bytes, span.ns) : std::nullopt;
    return {{"known", span.known},
            {"ns", span.ns},
            {"bytes", span.bytes},
            {"bytes_per_second", speed ? json(*speed) : json(nullptr)}};
}

std::optional<std::size_t> slowestReader(const std::vector<ReaderFigures>& rows) {
    std::optional<std::size_t> slowest;
    double lowest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A reader with no busy time counts as speed 0, so it is picked ahead of any reader that
        // has a speed.
        const double speed = bytesPerSecond(rows[i].bytes, rows[i].busyNs).value_or(0);
        // The first row always seeds the lowest speed. The strict < keeps the earlier reader on a
        // tie.
        if (!slowest || speed < lowest) {
            slowest = i;
            lowest = speed;
        }
    }
    return slowest;
}

std::string readersLine(const ReadersFigures& r, const NumberForms& n) {
    if (r.count <= 1) return {};
    std::string line = "All readers:    " + n.countOf(r.count);
    // The span must be both known and longer than zero to give a speed; otherwise the line says
    // the readers were never all at work together.
    if (r.allActive.known && r.allActive.ns > 0) {
        line += ", " + n.speedOf(bytesPerSecond(r.allActive.bytes, r.allActive.ns)) + " while all had work";
    } else {
        line += ", never all at work at once";
    }
    std::int64_t total = 0;
    for (const ReaderFigures& f : r.rows) total += f.bytes;
    // Requiring total > 0 keeps the share from dividing by zero. A slowest reader with 25 of 100
    // bytes reads "25.0 %".
    if (const auto slowest = slowestReader(r.rows); slowest && total > 0) {
        line += ", the slowest (reader " + std::to_string(*slowest) + ") read " +
                n.percentOf(static_cast<double>(r.rows[*slowest].bytes) / static_cast<double>(total)) +
                " of the bytes";
    }
    return line + "\n";
}

}  // namespace morvick
