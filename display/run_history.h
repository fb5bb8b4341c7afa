#pragma once
// The history of runs: one JSON line per finished or stopped run, the
// report's object with the time it finished, in a file shared by the window
// and the CLI. Lines are only ever appended; reading skips a line that cannot
// be parsed and says so, and never changes the file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvick {

// Where the history lives: <local data folder>/Tolvane/Morvick/history.jsonl
// (platform::localDataDirectory()). Empty when the system gives no such
// folder; `problem` then says why.
std::string historyFilePath(std::string& problem);

// The time as a history line gives it: UTC, to the second, in ISO 8601
// ("2026-12-16T13:18:46Z").
std::string historyTimeText(std::chrono::system_clock::time_point t);

// Appends the report's object (reportObject()) as one line, with
// "finished_at" set to `finishedAt` (historyTimeText), making the file and
// its folders when missing. Empty on success; else the message, naming the
// path and the cause ("cannot append to the history 'P': cause").
std::string appendHistory(const std::string& path, const nlohmann::json& reportObject,
                          std::chrono::system_clock::time_point finishedAt = std::chrono::system_clock::now());

struct HistoryRun {
    std::size_t line = 0;     // 1-based, in the file
    nlohmann::json run;       // the line's object
};

struct HistoryRead {
    std::vector<HistoryRun> runs;        // in the file's order, oldest first
    std::vector<std::string> problems;   // each names the path, and the line when one was skipped
    // For each of problems, the number of the line it skipped; 0 for a
    // problem of the whole file.
    std::vector<std::size_t> problemLines;
};

// The most of a history that is read: some hundred thousand runs. A larger
// file is one problem, which says the cap, rather than a reader that takes
// all the memory there is.
inline constexpr std::uint64_t kMaxHistoryBytes = std::uint64_t{256} << 20;
inline constexpr const char* kMaxHistoryText = "256 MiB";

// Every run in the file. A file not made yet holds no runs and is no
// problem; a file that cannot be read, is not a regular file (a FIFO, a
// device) or is larger than kMaxHistoryBytes is one problem; each line that
// is not a JSON object (or cannot be parsed for any reason: a number out of
// range, nesting past kMaxJsonDepth) is skipped and is one problem, with its
// number and the cause. Blank lines are skipped without a word.
HistoryRead readHistory(const std::string& path);
// The same for the file's text; `path` only names it in problems.
HistoryRead historyFromText(const std::string& text, const std::string& path);

// One report saved as a file of its own (morvick-cli --json, or the merged
// report of morvick-cli merge --json), to be listed beside the history.
struct ReportFileRead {
    std::optional<nlohmann::json> run;  // a JSON object; empty on a problem
    std::string problem;  // names the path and the cause ("cannot read the report 'P': cause")
};
// Refuses what is not a regular file and a file over kMaxReportFileBytes.
ReportFileRead readReportFile(const std::string& path);

}  // namespace morvick
