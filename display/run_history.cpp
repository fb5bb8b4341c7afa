/*
 * Builds and reads the file of past runs, one JSON object per line. appendHistory copies the
 * report's object, stamps it with historyTimeText, makes the folder and appends a single line.
 * readHistory reads the whole file under a size cap and hands the text to historyFromText, which
 * splits it into runs plus two parallel problem lists. readReportFile reads one whole file as a
 * single run object instead. Each message passes the path through shown, so invalid bytes in a
 * name print as escapes.
 */
#include "display/run_history.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "display/json_text.h"
#include "platform/data_file.h"
#include "platform/path_text.h"
#include "text/utc_time.h"
#include "text/utf8.h"

namespace morvick {
namespace {

// Paths may hold bytes that are not UTF-8; escaping them keeps every message printable.
std::string shown(const std::string& path) { return escapeInvalidUtf8(path); }

}  // namespace

std::string historyFilePath(std::string& problem) {
    std::string dir = platform::localDataDirectory(problem);
    if (dir.empty()) return {};
    const char sep = platform::kDirSeparator;
    // The separator is added first so the folder's last name does not run into the next part.
    platform::ensureTrailingSeparator(dir);
    return dir + "Tolvane" + sep + "Morvick" + sep + "history.jsonl";
}

std::string historyTimeText(std::chrono::system_clock::time_point t) {
    const std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder. For
    // example, s = -1 gives days 0 and rest -1, which the step below turns into days -1 and rest
    // 86399, the last second of the day before.
    std::int64_t days = s / 86400, rest = s % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02uZ", static_cast<long long>(y), m, d,
                  static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest / 60 % 60),
                  static_cast<unsigned>(rest % 60));
    return text;
}

std::string appendHistory(const std::string& path, const nlohmann::json& reportObject,
                          std::chrono::system_clock::time_point finishedAt) {
    const std::string prefix = "cannot append to the history '" + shown(path) + "': ";
    if (!reportObject.is_object()) return prefix + "the run is not a JSON object";
    // Working on a copy leaves the caller's object as it was.
    nlohmann::json line = reportObject;
    line["finished_at"] = historyTimeText(finishedAt);
    // Where the separator is '/', only '/' splits the path; elsewhere either kind does.
    const std::size_t cut = path.find_last_of(platform::kDirSeparator == '/' ? "/" : "\\/");
    int error = 0;
    // A cut at 0 is a file in the root, whose folder needs no making; with no separator at all, no
    // folder is made.
    if (cut != std::string::npos && cut > 0 && !platform::makeDirectories(path.substr(0, cut), &error))
        return prefix + "cannot make its folder: " + platform::errorText(error);
    // One line whatever the names hold: dump() escapes line breaks, and
    // replace keeps invalid bytes from throwing.
    const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!platform::appendLine(path, text, &error)) return prefix + platform::errorText(error);
    return {};
}

HistoryRead readHistory(const std::string& path) {
    std::string text;
    int error = 0;
    if (!platform::readWholeFile(path, text, &error, kMaxHistoryBytes)) {
        HistoryRead out;
        if (!platform::isMissingFileError(error)) {
            out.problems.push_back("cannot read the history '" + shown(path) + "': " +
                                   (error == platform::kFileTooLarge
                                        ? std::string("larger than the ") + kMaxHistoryText + " that is read of it"
                                        : platform::errorText(error)));
            out.problemLines.push_back(0);
        }
        return out;
    }
    return historyFromText(text, path);
}

HistoryRead historyFromText(const std::string& text, const std::string& path) {
    HistoryRead out;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        // With no further newline, find returns npos and min turns that into the text's end, so
        // the last line needs no newline. After a final newline, at passes the end and the loop
        // stops without an extra empty line.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        // The line is counted before the blank test, so numbers in problems match the file's own
        // lines even past blank ones.
        ++number;
        // Drops the carriage return of a CRLF line before it is tested or parsed.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        const std::string where = "the history '" + shown(path) + "', line " + std::to_string(number) + ": ";
        JsonText parsed = parseOutsideJson(line);
        if (!parsed.value) {
            out.problems.push_back(where + parsed.problem + "; skipped");
            // problems and problemLines are always pushed together, keeping their indexes in step.
            out.problemLines.push_back(number);
            continue;
        }
        if (!parsed.value->is_object()) {
            out.problems.push_back(where + "not a run (a JSON " + std::string(parsed.value->type_name()) +
                                   ", not an object); skipped");
            out.problemLines.push_back(number);
            continue;
        }
        out.runs.push_back({number, std::move(*parsed.value)});
    }
    return out;
}

ReportFileRead readReportFile(const std::string& path) {
    ReportFileRead out;
    std::string text;
    int error = 0;
    if (!platform::readWholeFile(path, text, &error, kMaxReportFileBytes)) {
        out.problem = "cannot read the report '" + shown(path) + "': " +
                      (error == platform::kFileTooLarge
                           ? std::string("larger than the ") + kMaxReportFileText + " a report may hold"
                           : platform::errorText(error));
        return out;
    }
    JsonText parsed = parseOutsideJson(text);
    if (!parsed.value) {
        out.problem = "the report '" + shown(path) + "' is not JSON: " + parsed.problem;
        return out;
    }
    if (!parsed.value->is_object()) {
        out.problem = "the report '" + shown(path) + "' is not a run (a JSON " +
                      std::string(parsed.value->type_name()) + ", not an object)";
        return out;
    }
    out.run = std::move(*parsed.value);
    return out;
}

}  // namespace morvick
