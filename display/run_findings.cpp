/*
 * Turns a finished run's measured findings into the lines printed under the report's table and
 * into the report's JSON fields. cacheShareOf reads the worker's cache tallies into a CacheShare,
 * which the RunResult carries; cacheText and addFindingsJson both read it from there. cacheWarning
 * is shared by the text and the JSON, so both carry the same warning under the same condition.
 * Each text section has its own helper that returns "" when it has nothing to say, and
 * findingsText joins them in a fixed order.
 */
#include "display/run_findings.h"

#include <cmath>
#include <cstdio>

#include "display/report_lines.h"
#include "display/run_report.h"
#include "display/speed_terms.h"
#include "text/utf8.h"
#include "worker/work_thread.h"

namespace morvick {
namespace {

// Null rather than zeros when nothing was timed, so a reader can tell "no opens timed" from opens
// that took no time; otherwise the five figures in nanoseconds.
nlohmann::json statsJson(const FileTimeStats& s) {
    if (s.count == 0) return nullptr;
    return {{"min", s.minNs}, {"p50", s.p50Ns}, {"p90", s.p90Ns}, {"p99", s.p99Ns}, {"max", s.maxNs}};
}

// "p50 0.005 ms/0.001 ms, ...": the open's figure, then the close's.
std::string openCloseText(const FileTimeStats& open, const FileTimeStats& close, const NumberForms& n) {
    // Each side checks its own count, so a run with timed opens and no timed closes still prints
    // the open's figure and "-" for the close.
    const auto pair = [&](const char* name, std::uint64_t a, std::uint64_t b) {
        return std::string(name) + " " + (open.count ? n.timeOfNs(a) : "-") + "/" +
               (close.count ? n.timeOfNs(b) : "-");
    };
    return pair("p50", open.p50Ns, close.p50Ns) + ", " + pair("p99", open.p99Ns, close.p99Ns) + ", " +
           pair("max", open.maxNs, close.maxNs);
}

// Always an array, empty when no slow files were kept; the speed is rounded to whole bytes per
// second with llround.
nlohmann::json slowJson(const std::vector<SlowFile>& files) {
    nlohmann::json out = nlohmann::json::array();
    for (const SlowFile& f : files)
        out.push_back({{"path", escapeInvalidUtf8(f.path)},
                       {"size", f.size},
                       {"time_ns", f.ns},
                       {"bytes_per_second", std::llround(f.bytesPerSecond)}});
    return out;
}

// Pads on the left to right-align; it counts bytes, not screen columns, and a string already as
// wide or wider is returned whole, so a long figure pushes the row out instead of being cut.
// Example: "12 ms" at width 11 gets six spaces.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// An empty list gives "" so no title appears; the widths 11, 13 and 14 line up with the header's
// columns.
std::string slowText(const char* title, const std::vector<SlowFile>& files, const NumberForms& n) {
    if (files.empty()) return {};
    std::string out = std::string("\n") + title + "\n";
    out += "       Time:        Speed:          Size:  Path:\n";
    for (const SlowFile& f : files)
        out += padded(n.timeOfNs(f.ns), 11) + " " + padded(n.speedOf(f.bytesPerSecond), 13) + " " +
               padded(n.bytesOf(f.size), 14) + "  " + printableText(f.path) + "\n";
    return out;
}

}  // namespace

// Integer arithmetic that truncates rather than rounds: 1234567 ns gives 1 and 1234 % 1000 = 234,
// so "1.234". Forty bytes hold the largest 64-bit value's twenty digits plus the point and three
// decimals.
std::string nsAsMs(std::uint64_t ns) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%llu.%03llu", static_cast<unsigned long long>(ns / 1000000u),
                  static_cast<unsigned long long>(ns / 1000u % 1000u));
    return buf;
}

// With the cache look turned off, it returns at once with method "off" and every count at zero.
// Each counter is a separate relaxed load, so while the worker still runs the figures need not
// come from one instant.
CacheShare cacheShareOf(const TWorkThread& w) {
    const RunFindings& f = w.findings();
    constexpr auto r = std::memory_order_relaxed;
    CacheShare c;
    if (!w.options().lookAtCache) {
        c.method = "off";
        return c;
    }
    // A value that none of the cases matches leaves CacheShare's default "unavailable".
    switch (static_cast<CacheLookKind>(f.cacheMethod.load(r))) {
        case CacheLookKind::Cachestat: c.method = "cachestat"; break;
        case CacheLookKind::Mincore: c.method = "mincore"; break;
        case CacheLookKind::Unavailable: c.method = "unavailable"; break;
    }
    c.unknownFiles = f.cacheUnknownFiles.load(r);
    c.writtenBackFiles = f.coldWrittenBackFiles.load(r);
    c.sampled = f.cacheSampled.load(r);
    c.largeSampled = f.cacheLargeSampled.load(r);
    const double largeBytes = static_cast<double>(f.cacheLarge.bytes.load(r));
    const double largeCached = static_cast<double>(f.cacheLarge.cached.load(r));
    const double smallLooked = static_cast<double>(f.cacheSmall.bytes.load(r));
    const double smallCached = static_cast<double>(f.cacheSmall.cached.load(r));
    const double smallAll = static_cast<double>(f.cacheSmall.allBytes.load(r));
    c.lookedFiles = f.cacheLarge.files.load(r) + f.cacheSmall.files.load(r);
    // The small files looked at stand for all the small files.
    const double smallWeight = c.sampled && smallLooked > 0 ? smallAll / smallLooked : 1.0;
    const double cached = largeCached + smallCached * smallWeight;
    const double looked = largeBytes + (c.sampled && smallLooked > 0 ? smallAll : smallLooked);
    c.cachedBytes = static_cast<std::int64_t>(std::llround(cached));
    c.share = looked > 0 ? cached / looked : 0;
    // Capped so that the share never reads above the whole, whatever the weighted estimate gives.
    if (c.share > 1) c.share = 1;
    return c;
}

std::string cacheWarning(const RunResult& r) {
    // No warning for cold runs, for runs where no file was looked at, or for a share of exactly a
    // quarter or less. The percentage is floored, so a share of 0.2599 is warned about as "25 %".
    if (r.cold || r.cache.lookedFiles == 0 || r.cache.share <= 0.25) return {};
    std::string text = std::to_string(static_cast<int>(std::floor(r.cache.share * 100))) +
                       " % of the data was already in memory: these figures are this machine's cache, "
                       "not the disk's or the share's";
    if (r.method.remote) text += "; the server's own cache cannot be seen from here";
    return text;
}

namespace {

// "off" gives its single line and skips the written-back, unknown and warning lines. With no file
// looked at, the share line is left out when some looks failed, because the unknown-files line
// further down reports them.
std::string cacheText(const RunResult& r, const NumberForms& n) {
    const CacheShare& c = r.cache;
    std::string out;
    if (c.method == "off") return "Cache share:    not looked at\n";
    if (c.lookedFiles == 0) {
        if (c.unknownFiles == 0) out += "Cache share:    unknown (this system cannot tell)\n";
    } else {
        const std::string pct = n.percentOf(c.share);
        // The phrase follows the two sampling flags: both, small files only, large files only, or
        // none.
        const char* sample = c.sampled && c.largeSampled ? ", from samples of the small files and of each large file"
                             : c.sampled                  ? ", from a sample of the small files"
                             : c.largeSampled             ? ", from samples of each large file"
                                                          : "";
        std::string text = pct + " already in memory (" + n.bytesOf(c.cachedBytes) + "; " +
                           c.method + sample + ")";
        // For a cold run, a share under 5 % counts as the eviction having worked.
        if (r.cold) text += c.share < 0.05 ? "; the eviction worked" : "; the eviction did not empty the cache";
        out += wrappedLine("Cache share:    ", text);
    }
    if (c.writtenBackFiles > 0)
        out += wrappedLine("Written back:   ",
                       n.countOf(c.writtenBackFiles, "file", "files") +
                           " had pages not yet written to disk, which cannot be dropped: written back before " +
                           (c.writtenBackFiles == 1 ? "its read" : "their reads") + " (outside the timing)");
    if (c.unknownFiles > 0)
        out += "Cache share unknown for " + n.countOf(c.unknownFiles, "file", "files") + " (the look failed)\n";
    const std::string warning = cacheWarning(r);
    if (!warning.empty()) out += wrappedLine("Warning:        ", warning);
    return out;
}

std::string changedText(const RunResult& r, const NumberForms& n) {
    // Only the first changed file is named; the count covers all of them.
    if (r.changedFiles == 0) return {};
    std::string text = n.countOf(r.changedFiles) + (r.changedFiles == 1 ? " file was" : " files were") +
                       " not the size the survey saw when read (truncated, appended to or cut off short); "
                       "the figures hold the bytes read";
    if (!r.changed.empty()) {
        const ChangedFile& c = r.changed.front();
        text += "; first: " + printableText(c.path) + " (" + n.bytesOf(c.sizeThen) + " then, " +
                n.bytesOf(c.bytesRead) + " read)";
    }
    return wrappedLine("Changed:        ", text);
}

std::string swappedText(const RunResult& r, const NumberForms& n) {
    std::string out;
    // Prints nothing for a zero count. The path list may hold fewer entries than the count, and
    // only its first entry is named.
    const auto line = [&](const char* head, std::int64_t files, const std::vector<std::string>& paths,
                          const char* what) {
        if (files == 0) return;
        std::string text = n.countOf(files) + (files == 1 ? " file " : " files ") + what;
        if (!paths.empty()) text += "; first: " + escapeInvalidUtf8(paths.front());
        out += wrappedLine(head, text);
    };
    line("Not found:      ", r.notFoundFiles, r.notFound,
         "counted by the survey and not found by the read test (removed or renamed since)");
    line("Not surveyed:   ", r.notSurveyedFiles, r.notSurveyed,
         "read that the survey had not counted (made or renamed since); the figures hold their bytes");
    return out;
}

std::string linksOutText(const RunResult& r, const NumberForms& n) {
    if (r.linksOutCount == 0) return {};
    std::string text = n.countOf(r.linksOutCount) +
                       (r.linksOutCount == 1 ? " link to a directory leads" : " links to directories lead") +
                       " out of the start directory";
    // Not followed: each link is only counted. Followed: files and bytes are summed over the
    // recorded links, and "the first" is added when fewer links were recorded than counted, since
    // the sums then cover only those.
    if (!r.linksOutFollowed) {
        text += ", not followed (each counted as a subdirectory not entered)";
    } else {
        std::int64_t files = 0, bytes = 0;
        for (const LinkOut& l : r.linksOut) files += l.files, bytes += l.bytes;
        text += ", followed: the figures hold " + n.countOf(files) + (files == 1 ? " file" : " files") + " (" +
                n.countOf(bytes) + " b) read below " +
                (r.linksOut.size() < static_cast<std::size_t>(r.linksOutCount) ? "the first " : "") +
                (r.linksOut.size() == 1 ? "it" : "them");
    }
    if (!r.linksOut.empty()) {
        const LinkOut& l = r.linksOut.front();
        text += "; first: " + escapeInvalidUtf8(l.path) + " -> " + escapeInvalidUtf8(l.target);
        if (r.linksOutFollowed) text += " (" + n.countOf(l.files) + " files, " + n.countOf(l.bytes) + " b)";
    }
    return wrappedLine("Links out:      ", text);
}

std::string repeatedText(const RunResult& r, const NumberForms& n) {
    if (r.repeatedFiles == 0) return {};
    std::string text = n.countOf(r.repeatedFiles) +
                       (r.repeatedFiles == 1 ? " file matched more than one mask and was read again ("
                                             : " files matched more than one mask and were read again (") +
                       n.bytesOf(r.repeatedBytes) + ")";
    // A cold run evicted each repeat before reading it; otherwise the repeats were read from
    // memory.
    text += r.cold ? "; each repeat was evicted first" : "; the repeats came from memory";
    return wrappedLine("Repeated:       ", text);
}

// The headline speed in MB/s under the name the newer windows give it, and
// the speed over the reads' own time under its own.
std::string speedText(const RunResult& r, const NumberForms& n) {
    // Elapsed is in milliseconds, so it is divided by 1e3, and readNs by 1e9, to get seconds.
    // Example: 100,000,000 bytes over an Elapsed of 2000 gives 50,000,000 bytes per second to
    // speedOf.
    const double bytes = static_cast<double>(r.processedBytes);
    std::string text;
    if (r.figures.Elapsed > 0)
        text = n.speedOf(bytes / (static_cast<double>(r.figures.Elapsed) / 1e3)) + ", " + kSpeedMeaning;
    if (r.readNs > 0)
        text += (text.empty() ? "" : "; ") + std::string("read-time speed ") +
                n.speedOf(bytes / (static_cast<double>(r.readNs) / 1e9)) + ", bytes over the time inside the reads";
    // Ended before a tick counted any test time: still a Speed line.
    if (text.empty() && r.processedBytes > 0) text = "- (the run ended before any test time was counted)";
    // Even with no speed line, a "\n" comes back so that the blank line ahead of the section
    // stays.
    if (text.empty()) return "\n";
    return "\n" + wrappedLine("Speed:          ", text);
}

}  // namespace

std::string findingsText(const RunResult& r, const NumberForms& n) {
    // Nothing at all when the test never started. The speed and Open/close parts always add
    // output, while the other sections appear only when they have something to say.
    if (!r.testStarted) return {};
    std::string out;
    out += speedText(r, n);
    out += wrappedLine("Open/close:     ", openCloseText(r.openTimes, r.closeTimes, n));
    out += cacheText(r, n);
    if (r.sparseFiles > 0)
        out += "Sparse:         " + n.countOf(r.sparseFiles, "file", "files") + " (" + n.bytesOf(r.sparseBytes) +
               ") with far fewer blocks than bytes\n" +
               "                (sparse, compressed or deduplicated: faster than the medium)\n";
    out += changedText(r, n);
    out += swappedText(r, n);
    out += linksOutText(r, n);
    out += repeatedText(r, n);
    out += slowText("Slowest files by time:", r.slowestByTime, n);
    out += slowText("Slowest files by speed (64 KiB and larger):", r.slowestBySpeed, n);
    return out;
}

void addFindingsJson(const RunResult& r, nlohmann::json& j) {
    // Every key is written even when its counts are zero or its lists are empty, so readers find a
    // stable shape; only cache_warning is added just when there is a warning.
    j["open_time_ns"] = statsJson(r.openTimes);
    j["close_time_ns"] = statsJson(r.closeTimes);
    j["sparse"] = {{"files", r.sparseFiles}, {"bytes", r.sparseBytes}};
    nlohmann::json changed = nlohmann::json::array();
    for (const ChangedFile& c : r.changed)
        changed.push_back(
            {{"path", escapeInvalidUtf8(c.path)}, {"size_then", c.sizeThen}, {"bytes_read", c.bytesRead}});
    const auto pathsJson = [](const std::vector<std::string>& paths) {
        nlohmann::json a = nlohmann::json::array();
        for (const std::string& p : paths) a.push_back(escapeInvalidUtf8(p));
        return a;
    };
    j["changed"] = {{"files", r.changedFiles},
                    {"paths", std::move(changed)},
                    {"not_found", {{"files", r.notFoundFiles}, {"paths", pathsJson(r.notFound)}}},
                    {"not_surveyed", {{"files", r.notSurveyedFiles}, {"paths", pathsJson(r.notSurveyed)}}}};
    j["repeated"] = {{"files", r.repeatedFiles}, {"bytes", r.repeatedBytes}};
    nlohmann::json links = nlohmann::json::array();
    for (const LinkOut& l : r.linksOut)
        links.push_back({{"path", escapeInvalidUtf8(l.path)},
                         {"target", escapeInvalidUtf8(l.target)},
                         {"files", l.files},
                         {"bytes", l.bytes}});
    j["links_out"] = {{"links", r.linksOutCount}, {"followed", r.linksOutFollowed}, {"paths", std::move(links)}};
    const CacheShare& c = r.cache;
    const bool known = c.lookedFiles > 0;
    // With no file looked at, cached_bytes and share are null rather than 0, so they are not read
    // as a measured zero; the share is rounded to four decimals.
    j["cache"] = {{"cached_bytes", known ? nlohmann::json(c.cachedBytes) : nlohmann::json(nullptr)},
                  {"share", known ? nlohmann::json(std::round(c.share * 10000) / 10000) : nlohmann::json(nullptr)},
                  {"method", c.method},
                  {"sampled", c.sampled || c.largeSampled},
                  {"looked_files", c.lookedFiles},
                  {"unknown_files", c.unknownFiles},
                  {"written_back_files", c.writtenBackFiles}};
    const std::string warning = cacheWarning(r);
    if (!warning.empty()) j["cache_warning"] = warning;
    j["slowest"] = {{"by_time", slowJson(r.slowestByTime)}, {"by_speed", slowJson(r.slowestBySpeed)}};
}

}  // namespace morvick
