/*
 * Turns a merged fleet report into terminal text, and merge refusals into error lines.
 * fleetTextReport writes, in a fixed order, the run's settings and causes of partiality, then the
 * totals, span and fleet speed, the common window, the start skew and stragglers, then a table
 * with one row per host, the failures, and the two slowest-file lists. Every name taken from a
 * report passes through printableText before it is written, and every number goes through one
 * shared NumberForms. The function reads only the report, and relies on the merge to fill related
 * optional fields together.
 */
#include "display/fleet_text.h"

#include <cstdio>

#include "display/number_forms.h"
#include "display/report_lines.h"
#include "text/utc_millis.h"
#include "text/utf8.h"

namespace morvick {
namespace {

// One set of forms shared by every helper here, so that counts, speeds, times and sizes across the
// whole report are written alike.
const NumberForms kForms;

std::string fleetMBps(const std::optional<double>& bps) { return kForms.speedOf(bps); }

std::string fleetSeconds(std::int64_t ms) { return kForms.timeOfMs(ms); }

std::string Plain(std::int64_t n) { return kForms.countOf(n); }

// A string already as wide as the column or wider comes back whole, so an overlong value widens
// its row rather than being cut. Width is measured in bytes (size()), not in terminal columns.
std::string fleetRight(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string fleetLeft(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// A host with no shard index, such as one from a damaged report, shows "-".
std::string fleetShardText(const std::optional<std::uint32_t>& s) { return s ? std::to_string(*s) : "-"; }

// An empty list writes nothing, not even its title, so a fleet with no slow files has no empty
// section. Time, speed and size are right-aligned in 11, 13 and 14 columns; host and path follow
// unpadded.
std::string fleetSlowText(const char* title, const std::vector<FleetSlowFile>& files) {
    if (files.empty()) return {};
    std::string out = std::string("\n") + title + "\n";
    out += "       Time:        Speed:          Size:  Host:  Path:\n";
    for (const FleetSlowFile& f : files)
        out += fleetRight(kForms.timeOfNs(f.timeNs), 11) + " " + fleetRight(kForms.speedOf(f.bytesPerSecond), 13) +
               " " + fleetRight(kForms.bytesOf(f.size), 14) + "  " + printableText(f.host) + "  " +
               printableText(f.path) + "\n";
    return out;
}

}  // namespace

std::string fleetTextReport(const FleetReport& f) {
    std::string out;
    const std::size_t n = f.hosts.size();
    // "1 host" but "3 hosts": the noun follows the count.
    out += "Fleet:          " + std::to_string(n) + (n == 1 ? " host" : " hosts");
    // The shard count is written only when the hosts' reports carried a shard.
    if (f.sharded) out += ", " + std::to_string(f.shardCount) + " shards (fnv1a-64 of the relative path)";
    out += "\n";
    out += "Run id:         " + (f.runId ? printableText(*f.runId) : std::string("-")) + "\n";
    std::string masks;
    // The masks are joined by single spaces; an empty list reads "(none)".
    for (const std::string& m : f.masks) masks += (masks.empty() ? "" : " ") + m;
    out += "Masks:          " + (masks.empty() ? std::string("(none)") : printableText(masks)) + "\n";
    out += std::string("Recursion:      ") + (f.recursive ? "on" : "off") + "\n";
    out += std::string("Cache:          ") + (f.cold ? "cold (each file's pages evicted before its read)"
                                                     : "as found (not evicted)") + "\n";
    if (f.readSize) out += "Read size:      " + std::to_string(*f.readSize) + " bytes a read\n";
    // Each cause goes on its own line, indented 16 columns to sit under the label's text.
    if (f.partial) {
        out += "Report:         partial, figures of what could be read:\n";
        for (const std::string& w : f.partialWhy) out += "                " + printableText(w) + "\n";
    }
    out += "\n";
    out += "Files read:     " + Plain(f.files) + " of " + Plain(f.totalFiles) + " surveyed\n";
    out += "Bytes read:     " + Plain(f.bytes) + " of " + Plain(f.totalBytes) + " surveyed\n";
    // When spanMs is set, startedAtMs and endedAtMs are dereferenced unchecked, so the merge must
    // set all three together.
    if (f.spanMs) {
        out += wrappedLine("Span:           ", fleetSeconds(*f.spanMs) + ", " + utcMillisText(*f.startedAtMs) +
                                                   " to " + utcMillisText(*f.endedAtMs) +
                                                   " (earliest start to latest end)");
    } else {
        out += "Span:           unknown: " + printableText(f.spanWhy) + "\n";
    }
    // This line is written even when the speed is unknown; fleetMBps hands the empty optional to
    // NumberForms.
    out += wrappedLine("Fleet speed:    ",
                       fleetMBps(f.bytesPerSecond) + " (all bytes over the span, not a sum of the hosts' speeds)");
    const FleetWindow& w = f.window;
    if (w.known) {
        out += wrappedLine("Common window:  ", fleetSeconds(w.endMs - w.startMs) + ", " + utcMillisText(w.startMs) +
                                                   " to " + utcMillisText(w.endMs) + " (every host reading)");
        // The pro-rata bytes are fractional and are rounded to a whole count for display only.
        if (w.bytes) {
            out += "                " + Plain(std::llround(*w.bytes)) + " b within it, " +
                   fleetMBps(w.bytesPerSecond) + "\n";
            out += wrappedLine("                ", "(from the hosts' timelines; " + std::to_string(w.cutBuckets) +
                                                       (w.cutBuckets == 1 ? " bucket" : " buckets") +
                                                       " cut by the window's edges counted pro rata)");
        } else {
            out += "                its bytes unknown: " + printableText(w.why) + "\n";
        }
    } else {
        out += "Common window:  none: " + printableText(w.why) + "\n";
    }
    // "-" when the skew is not known.
    out += "Start skew:     " + (f.startSkewMs ? fleetSeconds(*f.startSkewMs) + " (latest start minus earliest)"
                                               : std::string("-")) + "\n";
    std::string stragglers;
    // Every straggler goes into one comma-joined, wrapped line. Its endAfterMedianMs is
    // dereferenced unchecked, so each host flagged as a straggler must carry it.
    for (const FleetHost& h : f.hosts)
        if (h.straggler)
            stragglers += (stragglers.empty() ? "" : ", ") + printableText(h.host) + " (shard " +
                          fleetShardText(h.shardIndex) + ", " + fleetSeconds(*h.endAfterMedianMs) +
                          " after the median end)";
    out += wrappedLine("Stragglers:     ", stragglers.empty() ? std::string("none") : stragglers);

    // 79 columns: a host's report file goes on a line of its own under its
    // row, and a host name too long for its column on one above it.
    out += "\n" + fleetLeft("Host:", 14) + fleetRight("Shard:", 7) + fleetRight("Files:", 9) +
           fleetRight("Bytes:", 15) + fleetRight("Speed:", 12) + fleetRight("Start (ms):", 12) +
           fleetRight("Failures:", 10) + "\n";
    // The widths 14+7+9+15+12+12+10 add up to 79, matching the header row above.
    for (const FleetHost& h : f.hosts) {
        // A start offset is written as "+" then the count of milliseconds after the fleet's
        // earliest start, and "-" when unknown.
        const std::string offset = h.startOffsetMs ? "+" + Plain(*h.startOffsetMs) : "-";
        std::string note = printableText(h.file);
        if (h.damaged) note += " (damaged: " + printableText(h.problem) + ")";
        else if (h.partial) note += " (partial: " + printableText(h.problem) + ")";
        if (h.straggler) note += " (straggler)";
        const std::string host = printableText(h.host);
        // A name longer than 13 bytes goes on a line of its own, and the row's host cell is left
        // blank, so the columns stay aligned. The 14th column keeps one space before Shard.
        if (host.size() > 13) out += host + "\n";
        // For a damaged host, files, bytes and failures show "-", since none of its figures count.
        // Speed takes the optional as the host reported it.
        out += fleetLeft(host.size() > 13 ? std::string() : host, 14) + fleetRight(fleetShardText(h.shardIndex), 7) +
               fleetRight(h.damaged ? "-" : Plain(h.files), 9) + fleetRight(h.damaged ? "-" : Plain(h.bytes), 15) +
               fleetRight(fleetMBps(h.bytesPerSecond), 12) + fleetRight(offset, 12) +
               fleetRight(h.damaged ? "-" : Plain(h.failures), 10) + "\n";
        // A damaged note replaces any partial note; a straggler mark is added after either one.
        out += "  report: " + note + "\n";
    }
    // This section appears only when failures were counted. failuresNotListed covers those a host
    // counted beyond the list it kept, so fewer lines than the total may follow.
    if (f.failures > 0) {
        out += "\nFailed:         " + Plain(f.failures) + (f.failures == 1 ? " operation" : " operations");
        if (f.failuresNotListed > 0) out += ", " + Plain(f.failuresNotListed) + " of them not listed by their host";
        out += "\n";
        for (const FleetFailure& e : f.failed)
            out += "  " + printableText(e.host) + ": cannot " + printableText(e.op) + " '" + printableText(e.path) +
                   "': " + printableText(e.error) + "\n";
    }
    out += fleetSlowText("Slowest files of the fleet by time:", f.slowestByTime);
    out += fleetSlowText("Slowest files of the fleet by speed (64 KiB and larger):", f.slowestBySpeed);
    return out;
}

// One line per refusal, each prefixed with the program name. The closing line is added only when
// there was a refusal, so an empty list gives an empty string.
std::string fleetRefusalText(const std::vector<FleetRefusal>& refusals, const std::string& program) {
    std::string out;
    for (const FleetRefusal& r : refusals) out += program + ": " + printableText(r.message) + "\n";
    if (!refusals.empty()) out += program + ": these reports are not of one fleet's run; nothing merged\n";
    return out;
}

}  // namespace morvick
