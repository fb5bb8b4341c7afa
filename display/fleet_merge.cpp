/*
 * Merges the JSON reports of a read test, one per host, into one fleet report, or refuses to merge
 * them. mergeFleet runs its steps in a fixed order over one shared FleetMerging. First it sorts
 * the reports into readable and damaged ones. It then refuses the merge when fields that must be
 * alike differ or the shards do not fit together. Only after that does it take each host's
 * figures, the fleet's sums, the span and start skew, the stragglers against the median end, and
 * the window in which every host read at once. Damaged reports, and the shards they may hold, make
 * the report partial rather than refused.
 */
#include "display/fleet_merge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "display/json_text.h"
#include "text/point_breaker.h"
#include "text/utc_millis.h"

namespace morvick {
namespace {

using nlohmann::json;

// Names here are the merge's own: the engine's sources are compiled in
// batches that share one anonymous namespace.

const json* fleetField(const json& o, const char* key) {
    // Gives null for a value that is not an object or has no such key; otherwise the pointer
    // points into `o` and lives as long as it does.
    if (!o.is_object()) return nullptr;
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

// A whole number, from an integer or an integral float within range.
std::optional<std::int64_t> fleetInt(const json* v) {
    if (!v) return std::nullopt;
    // An unsigned value above the largest int64 is refused, not wrapped into a negative count.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // Only whole floats pass: 3.0 gives 3, while 3.5, NaN and infinities give nothing. The
        // 9e18 bound keeps the cast inside int64, whose largest value is about 9.22e18.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Takes any JSON number, integers included, as a double, and keeps only finite ones.
std::optional<double> fleetNumber(const json* v) {
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// Missing, null and non-string values all come back empty, so callers cannot tell them from an
// empty string.
std::string fleetString(const json* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }

// A value as a refusal quotes it: JSON text, "none" for a missing one.
std::string fleetQuoted(const json& v) {
    if (v.is_null()) return "none";
    // A message quotes a value, never a whole file's worth of one.
    std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 200) {
        // Backs off from byte 180 over continuation bytes (10xxxxxx), so the cut lands on a
        // character's lead byte. That lead byte is then left out whole. The tail gives the full
        // length.
        std::size_t cut = 180;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        text = text.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes in all)";
    }
    return text;
}

// One of the fields that every report of the fleet must have alike.
struct FleetAlike {
    // Name of the field as the refusal message gives it.
    const char* field;
    // Reads the field from a report. It gives null when the field is absent, so two reports that
    // both lack it compare equal.
    json (*of)(const json& report);
};

json fleetRunId(const json& r) {
    const json* v = fleetField(r, "run_id");
    return v ? *v : json(nullptr);
}

// Masks are looked for at the top level first, then under method. Reports of either layout
// therefore compare by the masks alone.
json fleetMasks(const json& r) {
    if (const json* v = fleetField(r, "masks")) return *v;
    if (const json* v = fleetField(r, "method"); v && fleetField(*v, "masks")) return *fleetField(*v, "masks");
    return nullptr;
}

json fleetRecursive(const json& r) {
    const json* v = fleetField(r, "recursive");
    return v ? *v : json(nullptr);
}

// Read size is looked for only under method.
json fleetReadSize(const json& r) {
    const json* m = fleetField(r, "method");
    const json* v = m ? fleetField(*m, "read_size") : nullptr;
    return v ? *v : json(nullptr);
}

// A top-level cold wins. Failing that, method.cache gives true only for the string "cold", false
// for any other string, and null when it is missing.
json fleetCold(const json& r) {
    if (const json* v = fleetField(r, "cold")) return *v;
    const json* m = fleetField(r, "method");
    const json* c = m ? fleetField(*m, "cache") : nullptr;
    if (c && c->is_string()) return c->get<std::string>() == "cold";
    return nullptr;
}

// A report with a shard object but no count gives null here, which fleetRefuse then refuses as
// "not a count of shards".
json fleetShardCount(const json& r) {
    const json* s = fleetField(r, "shard");
    if (!s || s->is_null()) return 1;  // not sharded: the whole tree, one shard of one
    const json* c = fleetField(*s, "count");
    return c ? *c : json(nullptr);
}

// The table's order is the order in which one file's refusals are listed.
const FleetAlike kFleetAlike[] = {
    {"run_id", fleetRunId},         {"masks", fleetMasks},         {"recursive", fleetRecursive},
    {"method.read_size", fleetReadSize}, {"cold", fleetCold},      {"shard.count", fleetShardCount},
};

// "1, 2, 3, ... (9999 in all)": at most ten.
std::string fleetIndexList(const std::vector<std::uint32_t>& indices) {
    // Twelve indices give the first ten and then ", ... (12 in all)"; an empty list gives an empty
    // string.
    std::string out;
    for (std::size_t i = 0; i < indices.size() && i < 10; ++i)
        out += (i ? ", " : "") + std::to_string(indices[i]);
    if (indices.size() > 10) out += ", ... (" + std::to_string(indices.size()) + " in all)";
    return out;
}

// The host's wall-clock stamp; empty (with `why`) when the report has none
// or an unreadable one.
// `why` is about the field alone ("no test_started_at").
std::optional<std::int64_t> fleetStamp(const json& r, const char* key, std::string& why) {
    // Tells three cases apart in `why`: key missing, null, or not a parseable UTC string. `why` is
    // only written on failure.
    const json* v = fleetField(r, key);
    if (!v) {
        why = std::string("no ") + key + " (a report of an older morvick-cli)";
        return std::nullopt;
    }
    if (v->is_null()) {
        why = std::string(key) + " is null (its read test did not run)";
        return std::nullopt;
    }
    std::int64_t ms = 0;
    if (!v->is_string() || !parseUtcMillis(v->get<std::string>(), ms)) {
        why = std::string(key) + " " + fleetQuoted(*v) + " is not a UTC time";
        return std::nullopt;
    }
    return ms;
}

// Bytes read per bucket of intervalMs, with buckets counted from the host's start stamp.
struct HostTimeline {
    double intervalMs = 0;
    std::vector<double> bytes;
};

std::optional<HostTimeline> hostTimelineOf(const json& r, const std::string& file, std::string& why) {
    const json* t = fleetField(r, "timeline");
    const json* iv = t ? fleetField(*t, "interval_ms") : nullptr;
    const json* b = t ? fleetField(*t, "bytes") : nullptr;
    const std::optional<std::int64_t> interval = fleetInt(iv);
    // The interval must be a positive whole number and bytes an array. An empty array is accepted
    // and adds no bytes.
    if (!t || !interval || *interval <= 0 || !b || !b->is_array()) {
        why = file + " has no timeline of the bytes read (timeline.interval_ms and timeline.bytes)";
        return std::nullopt;
    }
    HostTimeline out;
    out.intervalMs = static_cast<double>(*interval);
    for (const json& e : *b) {
        const std::optional<double> n = fleetNumber(&e);
        // One negative or non-numeric bucket rejects the whole timeline, not just that bucket.
        if (!n || *n < 0) {
            why = file + ": timeline.bytes holds " + fleetQuoted(e) + ", not a count of bytes";
            return std::nullopt;
        }
        out.bytes.push_back(*n);
    }
    return out;
}

// The bytes of one host's timeline within [from, to] (ms since 1970). A
// bucket runs from its start for interval_ms, the last one only up to the
// host's end; the window's edge counts the share of a bucket inside it.
double fleetBytesWithin(const HostTimeline& t, std::int64_t hostStart, std::int64_t hostEnd, std::int64_t from,
                        std::int64_t to, std::int64_t& cut) {
    // With interval 1000, start 0 and end 2500, the buckets span 0–1000, 1000–2000 and 2000–2500.
    // Over a window of 500–2200 they count shares 0.5, 1 and 200/500 = 0.4.
    double sum = 0;
    for (std::size_t i = 0; i < t.bytes.size(); ++i) {
        const double bs = static_cast<double>(hostStart) + static_cast<double>(i) * t.intervalMs;
        double be = std::min(bs + t.intervalMs, static_cast<double>(hostEnd));
        // A bucket starting at or past the host's end would have zero or negative length. It is
        // given a full interval so the division below stays positive.
        if (be <= bs) be = bs + t.intervalMs;  // a stamp's rounding put the end before this bucket
        const double inside = std::min(be, static_cast<double>(to)) - std::max(bs, static_cast<double>(from));
        if (inside <= 0) continue;
        const double share = inside / (be - bs);
        // `cut` is only ever added to, so a caller can pass one counter across many hosts. Only
        // partly counted buckets that hold bytes are counted.
        if (share < 1 && t.bytes[i] > 0) ++cut;
        sum += t.bytes[i] * std::min(share, 1.0);
    }
    return sum;
}

// Skips anything that is not an array, and entries that are not objects. Missing or unreadable
// fields become 0 or empty. Each entry carries the host name as `h` has it at the time of the
// call.
void fleetSlowFrom(const json& list, const FleetHost& h, std::vector<FleetSlowFile>& out) {
    if (!list.is_array()) return;
    for (const json& e : list) {
        if (!e.is_object()) continue;
        FleetSlowFile f;
        f.host = h.host;
        f.file = h.file;
        f.path = fleetString(fleetField(e, "path"));
        f.size = fleetInt(fleetField(e, "size")).value_or(0);
        f.timeNs = fleetInt(fleetField(e, "time_ns")).value_or(0);
        f.bytesPerSecond = fleetNumber(fleetField(e, "bytes_per_second")).value_or(0);
        out.push_back(std::move(f));
    }
}

// No host read its files before this (2000-01-01T00:00:00Z): a stamp
// earlier than that is a clock that was never set, or a report made up.
constexpr std::int64_t kFleetEarliestStampMs = 946'684'800'000;

// The first figure of the report that the merge would use and that no run
// can have, in words ("processed_bytes -5 is negative"); empty when every
// one can be. A figure that is missing or null is no problem here.
std::string fleetFigureProblem(const json& r) {
    // Returns only the first problem, checked in this order: counts, speed, stamps, timeline,
    // slowest lists. A whole float such as 3.0 passes as a count.
    for (const char* key : {"processed_files", "processed_bytes", "failures", "total_files", "total_bytes"}) {
        const json* v = fleetField(r, key);
        if (!v || v->is_null()) continue;
        const std::optional<std::int64_t> n = fleetInt(v);
        if (!n) return std::string(key) + " " + fleetQuoted(*v) + " is not a count";
        if (*n < 0) return std::string(key) + " " + fleetQuoted(*v) + " is negative";
    }
    if (const json* v = fleetField(r, "bytes_per_second"); v && !v->is_null()) {
        const std::optional<double> d = fleetNumber(v);
        if (!d || *d < 0) return "bytes_per_second " + fleetQuoted(*v) + " is not a speed";
    }
    for (const char* key : {"test_started_at", "test_ended_at"}) {
        const json* v = fleetField(r, key);
        std::int64_t ms = 0;
        // Only stamps that parse are checked for the year here. Unreadable ones are left to
        // fleetStamp, where they make the host partial rather than damaged.
        if (v && v->is_string() && parseUtcMillis(v->get<std::string>(), ms) && ms < kFleetEarliestStampMs)
            return std::string(key) + " " + fleetQuoted(*v) + " is before 2000, when no host of a fleet read";
    }
    if (const json* t = fleetField(r, "timeline"); t && fleetField(*t, "bytes") && fleetField(*t, "bytes")->is_array())
        for (const json& e : *fleetField(*t, "bytes"))
            if (const std::optional<double> d = fleetNumber(&e); d && *d > 9.2e18)
                return "timeline.bytes holds " + fleetQuoted(e) + ", more than any count of bytes";
    // Only negative numbers are refused here. A non-numeric size or time becomes 0 later in
    // fleetSlowFrom.
    if (const json* slow = fleetField(r, "slowest"))
        for (const char* list : {"by_time", "by_speed"})
            if (const json* l = fleetField(*slow, list); l && l->is_array())
                for (const json& e : *l)
                    for (const char* key : {"size", "time_ns", "bytes_per_second"})
                        if (const json* v = fleetField(e, key); v && v->is_number() && v->get<double>() < 0)
                            return std::string("slowest.") + list + " holds a negative " + key;
    return {};
}

// Adds one host's count to the fleet's; false, the sum untouched, when the
// sum would pass the largest count.
bool fleetAddCount(std::int64_t& sum, std::int64_t n) {
    std::int64_t out = 0;
    // The GCC/Clang builtin returns true on overflow. The wrapped result left in `out` is then
    // thrown away.
    if (__builtin_add_overflow(sum, n, &out)) return false;
    sum = out;
    return true;
}

// What one readable report holds, before the fleet's figures are made.
struct FleetRead {
    // Stays null for a damaged or refused report. Later steps skip hosts by this or by
    // FleetHost::damaged.
    const json* report = nullptr;
    std::optional<HostTimeline> timeline;
    // The reasons for a missing timeline or stamps, set by fleetSumHosts and read by fleetSpan and
    // fleetCommonWindow.
    std::string timelineWhy;
    std::string startWhy, endWhy;
};

// One merge under way: the files, what is made of them, and what one step
// hands the next.
struct FleetMerging {
    // `files` is held by reference, so the caller's vector must outlive the merge. `reads` and
    // `fleet.hosts` are sized to it so that index i means the same file in all three.
    explicit FleetMerging(const std::vector<HostReportFile>& f) : files(f), reads(f.size()) {
        fleet.hosts.resize(f.size());
    }
    const std::vector<HostReportFile>& files;
    FleetMerge merge;
    FleetReport fleet;
    std::vector<FleetRead> reads;
    // The first readable report, against which the others are compared.
    const HostReportFile* first = nullptr;
    // Compared with the number of missing shards: each damaged report might have held one.
    std::int64_t damaged = 0;
    std::string missingWhy;  // shards that only a damaged report may hold
};

// Which reports can be read at all (the others are damaged, named), and the
// first of them.
void fleetTakeIn(FleetMerging& m) {
    const std::vector<HostReportFile>& files = m.files;
    FleetReport& fleet = m.fleet;
    std::vector<FleetRead>& reads = m.reads;
    FleetMerge& merge = m.merge;
    const HostReportFile*& first = m.first;
    std::int64_t& damaged = m.damaged;
    // The fleet's sums so far, to take in no report that would make them
    // pass the largest count (and turn negative).
    std::int64_t sumFiles = 0, sumBytes = 0, sumFailures = 0, sumTotalFiles = 0, sumTotalBytes = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const HostReportFile& f = files[i];
        FleetHost& h = fleet.hosts[i];
        h.file = f.file;
        // Until fleetSumHosts finds a host name in the report, the host goes by its file name.
        h.host = f.file;
        if (!f.report) {
            h.damaged = true;
            h.problem = "cannot be read: " + (f.problem.empty() ? std::string("no report") : f.problem);
        } else if (!f.report->is_object()) {
            h.damaged = true;
            h.problem = std::string("not a report: a JSON ") + f.report->type_name() + ", not an object";
        } else if (const json* kind = fleetField(*f.report, "kind"); kind && *kind != "host") {
            merge.refusals.push_back({f.file, "kind",
                                      f.file + ": kind " + fleetQuoted(*kind) +
                                          " is not a host's report (a merged report is not merged again)"});
            continue;
        } else if (!fleetInt(fleetField(*f.report, "processed_files")) ||
                   !fleetInt(fleetField(*f.report, "processed_bytes"))) {
            h.damaged = true;
            h.problem = "not a host's report: no processed_files and processed_bytes counts";
        } else if (std::string why = fleetFigureProblem(*f.report); !why.empty()) {
            h.damaged = true;
            h.problem = "damaged: " + why;
        } else {
            const json& r = *f.report;
            const auto count = [&](const char* key) { return fleetInt(fleetField(r, key)).value_or(0); };
            // The five sums are added on copies. If any add would overflow, the earlier adds in
            // the chain are dropped too, so a report enters the sums whole or not at all. Missing
            // figures count as 0.
            std::int64_t nFiles = sumFiles, bytes = sumBytes, failures = sumFailures, totalFiles = sumTotalFiles,
                         totalBytes = sumTotalBytes;
            if (fleetAddCount(nFiles, count("processed_files")) && fleetAddCount(bytes, count("processed_bytes")) &&
                fleetAddCount(failures, count("failures")) && fleetAddCount(totalFiles, count("total_files")) &&
                fleetAddCount(totalBytes, count("total_bytes"))) {
                sumFiles = nFiles, sumBytes = bytes, sumFailures = failures, sumTotalFiles = totalFiles,
                sumTotalBytes = totalBytes;
            } else {
                h.damaged = true;
                h.problem = "damaged: its counts added to the other reports' pass the largest count there is";
            }
        }
        if (h.damaged) {
            ++damaged;
            continue;
        }
        // Points into the caller's report, which `files` owns.
        reads[i].report = &*f.report;
        // The first readable report in file order becomes the reference for every comparison.
        if (!first) first = &f;
    }
}

// Refusals: every field that must be alike, then the shards.
void fleetRefuse(FleetMerging& m) {
    const std::vector<HostReportFile>& files = m.files;
    FleetReport& fleet = m.fleet;
    std::vector<FleetRead>& reads = m.reads;
    FleetMerge& merge = m.merge;
    const HostReportFile*& first = m.first;
    std::int64_t& damaged = m.damaged;
    std::string& missingWhy = m.missingWhy;
    std::map<std::uint32_t, std::size_t> shardHolder;
    if (first) {
        const json& ref = *first->report;
        fleet.runId = fleetRunId(ref).is_string() ? std::optional<std::string>(fleetRunId(ref).get<std::string>())
                                                  : std::nullopt;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!reads[i].report) continue;
            const json& r = *reads[i].report;
            // The first report is compared with itself too, and always agrees.
            for (const FleetAlike& a : kFleetAlike) {
                const json mine = a.of(r), theirs = a.of(ref);
                if (mine != theirs)
                    merge.refusals.push_back({files[i].file, a.field,
                                              files[i].file + ": " + a.field + " " + fleetQuoted(mine) +
                                                  " differs from " + first->file + "'s " + fleetQuoted(theirs)});
            }
        }
        // The count is read from the first report only. Every other report's count has just been
        // compared with it through shard.count.
        const json countValue = fleetShardCount(ref);
        const std::optional<std::int64_t> count = fleetInt(&countValue);
        if (!count || *count < 1 || *count > 10000) {
            merge.refusals.push_back({first->file, "shard.count",
                                      first->file + ": shard.count " + fleetQuoted(countValue) +
                                          " is not a count of shards (1 to 10,000)"});
        } else {
            fleet.shardCount = static_cast<std::uint32_t>(*count);
        }
    }
    // Shards are checked only when nothing was refused, so shardCount is known to be 1 to 10,000
    // here.
    if (merge.refusals.empty() && first) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!reads[i].report) continue;
            const json* s = fleetField(*reads[i].report, "shard");
            // A report with no shard object stands for shard 0 of 1. Two unsharded reports
            // therefore collide at index 0.
            std::optional<std::int64_t> index = 0;
            json indexValue = 0;
            if (s && !s->is_null()) {
                fleet.sharded = true;
                const json* v = fleetField(*s, "index");
                indexValue = v ? *v : json(nullptr);
                index = fleetInt(v);
            }
            if (!index || *index < 0 || *index >= fleet.shardCount) {
                merge.refusals.push_back({files[i].file, "shard.index",
                                          files[i].file + ": shard.index " + fleetQuoted(indexValue) +
                                              " is not a shard of " + std::to_string(fleet.shardCount) +
                                              " (0 to " + std::to_string(fleet.shardCount - 1) + ")"});
                continue;
            }
            const auto idx = static_cast<std::uint32_t>(*index);
            fleet.hosts[i].shardIndex = idx;
            // emplace keeps the first holder of an index. A later report with the same index is
            // refused and names that earlier file.
            const auto [it, added] = shardHolder.emplace(idx, i);
            if (!added) {
                const std::string& other = files[it->second].file;
                merge.refusals.push_back(
                    {files[i].file, "shard.index",
                     files[i].file + ": shard.index " + std::to_string(idx) + " of " +
                         std::to_string(fleet.shardCount) + " repeats " + other + "'s" +
                         (other == files[i].file ? " (the same file given twice)"
                          : fleet.sharded        ? ""
                                                 : " (neither is sharded: both read the whole tree)")});
            }
        }
        std::vector<std::uint32_t> missing;
        for (std::uint32_t s = 0; s < fleet.shardCount; ++s)
            if (!shardHolder.count(s)) missing.push_back(s);
        // With 8 shards, 2 damaged reports and 3 shards missing, the merge is refused. With only 2
        // missing, it goes on as partial and missingWhy names them.
        if (static_cast<std::int64_t>(missing.size()) > damaged) {
            // An empty file name marks a refusal about the whole fleet rather than one report.
            merge.refusals.push_back({"", "shard.index",
                                      std::string("shard.index ") + fleetIndexList(missing) + " of " +
                                          std::to_string(fleet.shardCount) + ": in no report" +
                                          (damaged > 0 ? " that could be read" : "")});
        } else if (!missing.empty()) {
            missingWhy = std::string(missing.size() == 1 ? "shard " : "shards ") + fleetIndexList(missing) + " of " +
                         std::to_string(fleet.shardCount) + ": in no report that could be read";
        }
    }
}

// The run's method, as the first readable report has it.
void fleetMethodOf(FleetMerging& m) {
    FleetReport& fleet = m.fleet;
    const HostReportFile*& first = m.first;
    // The method is taken from the first readable report alone, since fleetRefuse has made the
    // others agree with it.
    if (first) {
        const json& ref = *first->report;
        const json masks = fleetMasks(ref);
        if (masks.is_array())
            for (const json& m : masks)
                if (m.is_string()) fleet.masks.push_back(m.get<std::string>());
        // A missing or null recursive counts as recursive; cold counts only when it is exactly
        // true.
        fleet.recursive = fleetRecursive(ref) != false;
        fleet.cold = fleetCold(ref) == true;
        const json readSize = fleetReadSize(ref);
        // A read size that is not a whole number leaves readSize empty.
        fleet.readSize = fleetInt(&readSize);
    }
}

// Each host's own figures and stamps, the fleet's sums, failures and
// slowest files.
void fleetSumHosts(FleetMerging& m) {
    const std::vector<HostReportFile>& files = m.files;
    FleetReport& fleet = m.fleet;
    std::vector<FleetRead>& reads = m.reads;
    std::string& missingWhy = m.missingWhy;
    for (std::size_t i = 0; i < files.size(); ++i) {
        FleetHost& h = fleet.hosts[i];
        if (h.damaged) {
            // A damaged host adds only its reason; its figures stay at their defaults and are not
            // summed.
            fleet.partial = true;
            fleet.partialWhy.push_back(h.file + ": " + h.problem);
            continue;
        }
        const json& r = *reads[i].report;
        // Host name order: the report's host, then method.host, else the file name set in
        // fleetTakeIn.
        if (std::string name = fleetString(fleetField(r, "host")); !name.empty()) {
            h.host = std::move(name);
        } else if (const json* m = fleetField(r, "method"); m && !fleetString(fleetField(*m, "host")).empty()) {
            h.host = fleetString(fleetField(*m, "host"));
        }
        // fleetTakeIn took in only reports whose two processed counts are whole numbers, so these
        // optionals hold values.
        h.files = *fleetInt(fleetField(r, "processed_files"));
        h.bytes = *fleetInt(fleetField(r, "processed_bytes"));
        h.failures = fleetInt(fleetField(r, "failures")).value_or(0);
        h.totalFiles = fleetInt(fleetField(r, "total_files")).value_or(0);
        h.totalBytes = fleetInt(fleetField(r, "total_bytes")).value_or(0);
        h.bytesPerSecond = fleetNumber(fleetField(r, "bytes_per_second"));
        FleetRead& rd = reads[i];
        h.startedAtMs = fleetStamp(r, "test_started_at", rd.startWhy);
        h.endedAtMs = fleetStamp(r, "test_ended_at", rd.endWhy);
        // An end before the start is dropped. The host is then treated as never having ended, for
        // the span and the window alike.
        if (h.startedAtMs && h.endedAtMs && *h.endedAtMs < *h.startedAtMs) {
            rd.endWhy = "test_ended_at is before its test_started_at";
            h.endedAtMs.reset();
        }
        rd.timeline = hostTimelineOf(r, h.file, rd.timelineWhy);

        std::vector<std::string> why;
        if (fleetField(r, "partial") && *fleetField(r, "partial") == true) why.push_back("was interrupted");
        if (const std::string e = fleetString(fleetField(r, "error")); !e.empty()) why.push_back("stopped: " + e);
        // A stamp that is missing altogether is an older report's, whole in
        // itself; a null or unreadable one is a host that did not end well.
        const json* started = fleetField(r, "test_started_at");
        // Only one stamp reason is given. If test_started_at is absent altogether, startedAtMs is
        // empty, so no branch adds a reason: such a report counts as whole.
        if (started && started->is_null()) {
            why.push_back("never started its read test");
        } else if (started && !h.startedAtMs) {
            why.push_back(rd.startWhy);
        } else if (h.startedAtMs && !h.endedAtMs) {
            why.push_back(rd.endWhy);
        }
        if (!why.empty()) {
            h.partial = true;
            for (const std::string& w : why) h.problem += (h.problem.empty() ? "" : "; ") + w;
            fleet.partial = true;
            fleet.partialWhy.push_back(h.file + " (" + h.host + ") " + h.problem);
        }

        // Partial hosts are still summed: what they did read is part of the fleet's figures.
        fleet.files += h.files;
        fleet.bytes += h.bytes;
        fleet.failures += h.failures;
        fleet.totalFiles += h.totalFiles;
        fleet.totalBytes += h.totalBytes;
        std::int64_t listed = 0;
        if (const json* failed = fleetField(r, "failed"); failed && failed->is_array()) {
            for (const json& e : *failed) {
                if (!e.is_object()) continue;
                fleet.failed.push_back({h.host, h.file, h.shardIndex, fleetString(fleetField(e, "path")),
                                        fleetString(fleetField(e, "op")), fleetString(fleetField(e, "error"))});
                ++listed;
            }
        }
        // Counts failures beyond the listed ones. A list longer than the count adds nothing.
        if (h.failures > listed) fleet.failuresNotListed += h.failures - listed;
        if (const json* slow = fleetField(r, "slowest")) {
            if (const json* t = fleetField(*slow, "by_time")) fleetSlowFrom(*t, h, fleet.slowestByTime);
            if (const json* s = fleetField(*slow, "by_speed")) fleetSlowFrom(*s, h, fleet.slowestBySpeed);
        }
    }
    // Missing shards come last among the reasons, after every host's.
    if (!missingWhy.empty()) {
        fleet.partial = true;
        fleet.partialWhy.push_back(missingWhy);
    }
    // stable_sort keeps file order among ties. The by-time list runs slowest first, and so does
    // the by-speed list (lowest speed first). Both are then cut to kFleetSlowKept.
    std::stable_sort(fleet.slowestByTime.begin(), fleet.slowestByTime.end(),
                     [](const FleetSlowFile& a, const FleetSlowFile& b) { return a.timeNs > b.timeNs; });
    std::stable_sort(fleet.slowestBySpeed.begin(), fleet.slowestBySpeed.end(),
                     [](const FleetSlowFile& a, const FleetSlowFile& b) { return a.bytesPerSecond < b.bytesPerSecond; });
    if (fleet.slowestByTime.size() > kFleetSlowKept) fleet.slowestByTime.resize(kFleetSlowKept);
    if (fleet.slowestBySpeed.size() > kFleetSlowKept) fleet.slowestBySpeed.resize(kFleetSlowKept);
}

// The span from the earliest start to the latest end, the skew of the
// starts; returns the ends of the hosts that gave both stamps.
std::vector<std::int64_t> fleetSpan(FleetMerging& m) {
    const std::vector<HostReportFile>& files = m.files;
    FleetReport& fleet = m.fleet;
    std::vector<FleetRead>& reads = m.reads;
    // The span: every host that read must say when, or the fleet's
    // figure over it would leave its bytes in and its time out.
    std::vector<std::int64_t> starts, ends;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FleetHost& h = fleet.hosts[i];
        if (h.damaged) continue;
        if (h.startedAtMs) starts.push_back(*h.startedAtMs);
        if (h.startedAtMs && h.endedAtMs) {
            ends.push_back(*h.endedAtMs);
            // The fleet's start and end come only from hosts that gave both stamps.
            fleet.startedAtMs = std::min(fleet.startedAtMs.value_or(*h.startedAtMs), *h.startedAtMs);
            fleet.endedAtMs = std::max(fleet.endedAtMs.value_or(*h.endedAtMs), *h.endedAtMs);
        } else if (h.bytes > 0 && fleet.spanWhy.empty()) {
            fleet.spanWhy = h.file + ": " + (!reads[i].startWhy.empty() ? reads[i].startWhy : reads[i].endWhy);
        }
    }
    if (!starts.empty()) {
        // Hosts with a start but no end still count for the skew. Starts of 1000, 1300 and 1050
        // give a skew of 300 and offsets 0, 300 and 50.
        const auto [lo, hi] = std::minmax_element(starts.begin(), starts.end());
        fleet.startSkewMs = *hi - *lo;
        for (FleetHost& h : fleet.hosts)
            if (h.startedAtMs) h.startOffsetMs = *h.startedAtMs - *lo;
    }
    if (fleet.spanWhy.empty() && fleet.startedAtMs) {
        fleet.spanMs = *fleet.endedAtMs - *fleet.startedAtMs;
        // For example, 6e9 bytes over 4000 ms gives 1.5e9 bytes per second.
        if (*fleet.spanMs > 0)
            fleet.bytesPerSecond = static_cast<double>(fleet.bytes) * 1000.0 / static_cast<double>(*fleet.spanMs);
        else
            fleet.spanWhy = "the hosts' reads took less than a millisecond in all";
    } else if (fleet.spanWhy.empty()) {
        fleet.spanWhy = "no host gave the times of its read test";
    }
    // A fleet that read no bytes is left with no speed at all rather than a speed of 0.
    if (fleet.spanWhy.empty() && fleet.bytes == 0) fleet.bytesPerSecond.reset();

    // These ends come from the same hosts as the span, so the median is taken over them.
    return ends;
}

void fleetStragglers(FleetMerging& m, const std::vector<std::int64_t>& ends) {
    FleetReport& fleet = m.fleet;
    // The median end, and the hosts that ended well after it.
    if (!ends.empty()) {
        std::vector<std::int64_t> sorted = ends;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        // For an even count, the median is the lower middle plus half the gap, rounded down. Ends
        // of 10, 20, 40 and 70 give 20 + 10 = 30. Adding the gap rather than summing two stamps
        // keeps the arithmetic small.
        fleet.medianEndMs = n % 2 ? sorted[n / 2] : sorted[n / 2 - 1] + (sorted[n / 2] - sorted[n / 2 - 1]) / 2;
        for (FleetHost& h : fleet.hosts) {
            if (!h.endedAtMs || !h.startedAtMs) continue;
            // Hosts that ended before the median get a negative value. A host is a straggler only
            // when the span is known and it ended more than kStragglerShare of it after the
            // median.
            h.endAfterMedianMs = *h.endedAtMs - *fleet.medianEndMs;
            if (fleet.spanMs && *h.endAfterMedianMs > kStragglerShare * static_cast<double>(*fleet.spanMs))
                h.straggler = true;
        }
    }
}

void fleetCommonWindow(FleetMerging& m) {
    const std::vector<HostReportFile>& files = m.files;
    FleetReport& fleet = m.fleet;
    std::vector<FleetRead>& reads = m.reads;
    // The common window: only when every readable host read, and all of
    // them at once for a while.
    FleetWindow& w = fleet.window;
    std::optional<std::int64_t> latestStart, earliestEnd;
    // The window runs from the latest start to the earliest end. One readable host without both
    // stamps stops the loop and leaves no window.
    for (std::size_t i = 0; i < files.size() && w.why.empty(); ++i) {
        const FleetHost& h = fleet.hosts[i];
        if (h.damaged) continue;
        if (!h.startedAtMs || !h.endedAtMs) {
            w.why = h.file + ": " + (!reads[i].startWhy.empty() ? reads[i].startWhy : reads[i].endWhy);
            break;
        }
        latestStart = std::max(latestStart.value_or(*h.startedAtMs), *h.startedAtMs);
        earliestEnd = std::min(earliestEnd.value_or(*h.endedAtMs), *h.endedAtMs);
    }
    if (w.why.empty() && !latestStart) w.why = "no host gave the times of its read test";
    // Hosts reading over 0–5000 and 3000–9000 give a window of 3000–5000. If the first ended at
    // 2000, before the second's start at 3000, there is none.
    if (w.why.empty() && *earliestEnd <= *latestStart)
        w.why = "the hosts never all read at once: one ended before the last one started";
    if (w.why.empty()) {
        // The window's bounds are marked known before the timelines are read. A host without a
        // timeline then sets `why` but leaves the bounds in place, with no bytes or speed.
        w.known = true;
        w.startMs = *latestStart;
        w.endMs = *earliestEnd;
        double bytes = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const FleetHost& h = fleet.hosts[i];
            if (h.damaged) continue;
            if (!reads[i].timeline) {
                w.why = reads[i].timelineWhy;
                break;
            }
            bytes += fleetBytesWithin(*reads[i].timeline, *h.startedAtMs, *h.endedAtMs, w.startMs, w.endMs,
                                      w.cutBuckets);
        }
        if (w.why.empty()) {
            w.bytes = bytes;
            // endMs is greater than startMs here, because an empty or inverted window was given a
            // reason above.
            w.bytesPerSecond = bytes * 1000.0 / static_cast<double>(w.endMs - w.startMs);
        }
    }
}

}  // namespace

// Keeps the parse's value and problem as they come. fleetTakeIn treats a report without a value as
// damaged, naming the problem.
HostReportFile hostReportFromText(std::string file, const std::string& text) {
    HostReportFile out;
    out.file = std::move(file);
    JsonText parsed = parseOutsideJson(text);
    out.report = std::move(parsed.value);
    out.problem = std::move(parsed.problem);
    return out;
}

// Refusals are settled before any figure is made. fleetSpan runs before fleetStragglers because
// the stragglers need its span and ends. The window comes last because it needs the stamps and
// timelines that fleetSumHosts reads.
FleetMerge mergeFleet(const std::vector<HostReportFile>& files) {
    FleetMerging m(files);
    fleetTakeIn(m);
    fleetRefuse(m);
    // A refused merge returns with its refusals and the report not filled in.
    if (!m.merge.refusals.empty()) return std::move(m.merge);
    fleetMethodOf(m);
    fleetSumHosts(m);
    fleetStragglers(m, fleetSpan(m));
    fleetCommonWindow(m);
    FleetReport& fleet = m.fleet;
    FleetWindow& w = fleet.window;
    // Reached when there are no files at all or every one is damaged. This reason overwrites
    // whatever spanWhy and the window's why held.
    if (!m.first) {
        fleet.partial = true;
        fleet.spanWhy = w.why = "no report could be read";
    }
    m.merge.report = std::move(fleet);
    return std::move(m.merge);
}

}  // namespace morvick
