/*
 * Turns a dotted JSON field name into the name a person reads. readableFieldName splits the name
 * at its dots and finds the longest dotted start listed in kKnown, which gives the first words and
 * the unit. partWords words each remaining part: it tries the kLeaves table, then the "pNN"
 * percentile form, then one unit suffix from kSuffixes, and then turns underscores into spaces.
 * The parts are joined by commas, the first letter is raised, and the unit that was last set goes
 * in parentheses at the end.
 */
#include "display/field_names.h"

#include <cctype>
#include <cstddef>
#include <vector>

namespace morvick {
namespace {

// One row of the three tables: path is a whole dotted name in kKnown, a single part in kLeaves,
// and a part's ending in kSuffixes.
struct Known {
    const char* path;   // dotted, as the line has it
    const char* words;  // without the unit
    const char* unit;   // "" for none
    // The parts below it are the system's own names (mount options), shown
    // as they are.
    bool rawBelow = false;
};

// The fields of a run's report, of a fleet's merged report and of a history
// line. A group's entry names its leaves too, through the leaf rules below,
// unless a leaf has an entry of its own.
const Known kKnown[] = {
    {"finished_at", "Finished", "UTC"},
    {"kind", "Kind of report", ""},
    {"schema", "Report schema number", ""},
    {"host", "Host", ""},
    {"run_id", "Run id", ""},
    {"host_count", "Hosts", ""},
    {"shard", "Shard", ""},
    {"shard.index", "Shard, number", ""},
    {"shard.count", "Shard, of how many", ""},
    {"shard.hash", "Shard, hash", ""},
    {"start_dir", "Directory", ""},
    {"masks", "Masks", ""},
    {"recursive", "Subdirectories read", ""},
    {"cold", "Cold cache (each file evicted before its read)", ""},
    {"partial", "Stopped before its end", ""},
    {"partial_reasons", "Why the report is partial", ""},
    {"error", "Error that stopped the run", ""},
    {"error_path", "Path the error names", ""},
    {"total_dirs", "Directories counted", ""},
    {"total_files", "Files counted", ""},
    {"total_bytes", "Bytes counted", ""},
    {"processed_dirs", "Directories read", ""},
    {"processed_files", "Files read", ""},
    {"processed_bytes", "Bytes read", ""},
    {"survey_ms", "Survey time", "ms"},
    {"elapsed_ms", "Test's elapsed time", "ms"},
    {"average_file_ms", "Average time a file, elapsed time over files", "ms"},
    {"max_file_ms", "Longest time of a file", "ms"},
    {"speed_bytes_per_ms", "Speed, over the test's elapsed time", "bytes a ms"},
    {"max_speed_bytes_per_ms", "Fastest file's speed", "bytes a ms"},
    {"read_seconds", "Read time, inside the reads", "s"},
    // A run's: over its read time; a fleet's: over its span.
    {"bytes_per_second", "Read-time speed, or a fleet's over its span", "bytes a second"},
    {"files_per_second", "Files a second, over the read time", ""},
    {"file_time_ns", "File time", "ns"},
    {"open_time_ns", "Open time", "ns"},
    {"close_time_ns", "Close time", "ns"},
    {"threads", "Readers", ""},
    {"per_thread", "Readers' own figures", ""},
    {"all_active", "While every reader read", ""},
    {"method", "Method", ""},
    {"method.read_size", "Method, read size", "bytes"},
    {"method.cache", "Method, cache", ""},
    {"method.fs_type", "Method, file system", ""},
    {"method.mount_source", "Method, mounted from", ""},
    {"method.mount_point", "Method, mount point", ""},
    {"method.mount_options", "Method, mount options", "", true},
    {"method.mount_error", "Method, why the mount is unknown", ""},
    {"method.remote", "Method, network file system", ""},
    {"method.one_file_system", "Method, one file system only", ""},
    {"method.readers", "Method, readers", ""},
    {"method.skipped_dirs.system", "Method, system directories skipped", ""},
    {"method.skipped_dirs.other_device", "Method, directories skipped on other devices", ""},
    {"method.skipped_files.system", "Method, files on kernel file systems left unread", ""},
    {"method.skipped_files.paths", "Method, files on kernel file systems left unread, listed", ""},
    {"method.version", "Method, program version", ""},
    {"method.started", "Method, started", ""},
    {"method.shard_hash", "Method, shard hash", ""},
    {"test_started_at", "Test started", "UTC"},
    {"test_ended_at", "Test ended", "UTC"},
    {"start_at", "Asked to start at", "UTC"},
    {"start_late_ms", "Started late by", "ms"},
    {"timeline", "Timeline", ""},
    {"timeline.interval_ms", "Timeline, bucket width", "ms"},
    {"timeline.bytes", "Timeline, bytes of each bucket", ""},
    {"sparse.files", "Sparse files", ""},
    {"sparse.bytes", "Sparse files' bytes", ""},
    {"changed.files", "Files changed in size since the survey", ""},
    {"changed.paths", "Files changed in size, listed", ""},
    {"changed.not_found.files", "Surveyed files not found by the test", ""},
    {"changed.not_found.paths", "Surveyed files not found by the test, listed", ""},
    {"changed.not_surveyed.files", "Files read that the survey had not counted", ""},
    {"changed.not_surveyed.paths", "Files read that the survey had not counted, listed", ""},
    {"links_out.links", "Links to directories out of the start directory", ""},
    {"links_out.followed", "Links out of the start directory followed", ""},
    {"links_out.paths", "Links out of the start directory, listed", ""},
    {"interrupted_file", "File cut off by the interrupt", ""},
    {"interrupted_files", "Files cut off by the interrupt, listed", ""},
    {"repeated.files", "Files read again for another mask", ""},
    {"repeated.bytes", "Bytes read again for another mask", ""},
    {"cache", "Cache", ""},
    {"cache.cached_bytes", "Bytes already in memory", ""},
    {"cache.share", "Share of the data already in memory, 0 to 1", ""},
    {"cache.method", "Cache, how it was looked at", ""},
    {"cache.sampled", "Cache, sampled", ""},
    {"cache.looked_files", "Cache, files looked at", ""},
    {"cache.unknown_files", "Cache, files it could not tell", ""},
    {"cache.written_back_files", "Cache, files with pages still to write back", ""},
    {"cache_warning", "Cache warning", ""},
    {"slowest.by_time", "Slowest files by time, listed", ""},
    {"slowest.by_speed", "Slowest files by speed, listed", ""},
    {"failures", "Failures", ""},
    {"failed", "Failures, listed", ""},
    {"failures_not_listed", "Failures not listed", ""},
    {"files_log_waits", "Waits for the per-file log's writer", ""},
    {"stalls", "Times with no answer", ""},
    {"stalled", "Times with no answer, listed", ""},
    {"span_ms", "Span, first start to last end", "ms"},
    {"span_unknown", "Why the span is unknown", ""},
    {"start_skew_ms", "Start skew between the hosts", "ms"},
    {"median_end_at", "Hosts' median end", "UTC"},
    {"common_window", "Common window", ""},
    {"common_window.ms", "Common window, length", "ms"},
    {"common_window.edge_buckets", "Common window, edge buckets taken", ""},
    {"common_window.cut_buckets", "Common window, buckets cut", ""},
    {"common_window.unknown", "Common window, why unknown", ""},
    {"hosts", "Hosts' reports", ""},
    {"stragglers", "Stragglers", ""},
};

// Leaf names wherever they are, unless the whole path is known.
const Known kLeaves[] = {
    {"p50", "median", ""},
    {"min", "minimum", ""},
    {"max", "maximum", ""},
    {"ns", "time", "ns"},
    {"ms", "time", "ms"},
    {"bytes_per_second", "speed", "bytes a second"},
    {"started_at", "started", "UTC"},
    {"ended_at", "ended", "UTC"},
};

// A unit suffix of a part, and the unit it gives.
const Known kSuffixes[] = {
    {"_ns", "", "ns"},
    {"_ms", "", "ms"},
    {"_seconds", "", "s"},
    {"_per_second", " a second", ""},
    {"_per_ms", " a ms", ""},
};

// The name must be strictly longer than the tail, so a part that is only the suffix, such as
// "_ns", is not cut down to nothing.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Exact match by linear scan; returns nullptr for any path not in kKnown, even when a longer path
// that starts with it is listed.
const Known* knownPath(const std::string& path) {
    for (const Known& k : kKnown)
        if (path == k.path) return &k;
    return nullptr;
}

// Takes the last two digits for the ending: "1" gives "1st", "12" gives "12th" (tens digit 1),
// "22" gives "22nd", and "113" reads "13" and gives "113th". Needs at least one digit, which
// partWords ensures.
std::string ordinal(const std::string& digits) {
    const int n = std::stoi(digits.substr(digits.size() > 2 ? digits.size() - 2 : 0));
    const int last = n % 10;
    const char* tail = (n / 10 == 1) ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
    return digits + tail;
}

// One part by the rules; `unit` is set when the part gives one.
std::string partWords(std::string part, std::string& unit) {
    // Leaves are tried first, so "p50" reads "median" and not "50th percentile", and a part "ms"
    // reads "time" with the unit ms.
    for (const Known& k : kLeaves)
        if (part == k.path) {
            if (*k.unit) unit = k.unit;
            return k.words;
        }
    // A "p" followed by one to four digits: "p99" gives "99th percentile"; "p" alone or "p12345"
    // falls through to the word rules.
    if (part.size() > 1 && part.size() < 6 && part[0] == 'p' &&
        part.find_first_not_of("0123456789", 1) == std::string::npos)
        return ordinal(part.substr(1)) + " percentile";
    // Only the first suffix in table order that ends the part is used. "wait_seconds" becomes
    // "wait" with unit "s", and "reads_per_second" becomes "reads a second" with the unit left as
    // it was.
    for (const Known& s : kSuffixes)
        if (endsWith(part, s.path)) {
            part = part.substr(0, part.size() - std::string(s.path).size()) + s.words;
            if (*s.unit) unit = s.unit;
            break;
        }
    std::string words;
    std::size_t from = 0;
    // "<=" lets a trailing underscore yield its empty last word. Empty words, including those from
    // doubled or leading underscores, are dropped by the check below.
    while (from <= part.size()) {
        const std::size_t cut = part.find('_', from);
        std::string word = part.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        if (word == "dirs") word = "directories";
        else if (word == "fs") word = "file system";
        if (!word.empty()) words += (words.empty() ? "" : " ") + word;
        if (cut == std::string::npos) break;
        from = cut + 1;
    }
    // A part made only of underscores, such as "__", has no words and is returned as it stands.
    return words.empty() ? part : words;
}

// Always returns at least one part; "a..b" gives an empty middle part and "a." gives an empty last
// one.
std::vector<std::string> partsOf(const std::string& dotted) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = dotted.find('.', from);
        parts.push_back(dotted.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) return parts;
        from = dot + 1;
    }
}

}  // namespace

// Example "file_time_ns.p50": the whole name is not in kKnown but "file_time_ns" is, which gives
// "File time" and ns. Then "p50" adds "median" from the leaves, so the result is "File time,
// median (ns)".
std::string readableFieldName(const std::string& dotted) {
    if (dotted.empty()) return {};
    const std::vector<std::string> parts = partsOf(dotted);
    // The longest known start of the path names it; the parts after it are
    // read by the rules.
    std::size_t known = parts.size();
    const Known* k = nullptr;
    // known counts the parts in the current prefix, and each miss drops the last dotted part. When
    // nothing matches, known ends at 0, k stays null and every part is read by the rules.
    for (std::string prefix = dotted; known > 0; --known) {
        if ((k = knownPath(prefix))) break;
        prefix = prefix.substr(0, prefix.rfind('.') == std::string::npos ? 0 : prefix.rfind('.'));
    }
    std::string name = k ? k->words : "";
    // A later part that gives a unit replaces the group's: "method.wait_ms", where "method" is
    // known and has no unit, becomes "Method, wait (ms)".
    std::string unit = k ? k->unit : "";
    for (std::size_t i = known; i < parts.size(); ++i) {
        // Under an entry with rawBelow the parts are kept verbatim, so
        // "method.mount_options.noatime" gives "Method, mount options, noatime".
        const std::string words = k && k->rawBelow ? parts[i] : partWords(parts[i], unit);
        name += (name.empty() ? "" : ", ") + words;
    }
    // Only the first byte is raised. It goes through unsigned char so that a byte above 127
    // reaches toupper as a valid value.
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return unit.empty() ? name : name + " (" + unit + ")";
}

}  // namespace morvick
