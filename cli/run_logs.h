#pragma once
// What a run leaves besides its report: the per-file log (--files), the
// timeline (--timeline) and the history line (--history).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "cli/csv_output.h"
#include "cli/file_log.h"
#include "display/run_report.h"

namespace morvick::cli {

class RunLogs {
public:
    // Makes the per-file log's observer that the options ask for, so that
    // the worker can be handed it before its files are made.
    void prepare(const CliOptions& options);
    // After prepare(), before the read test starts: makes the files that the
    // options ask for, each with its header row. False after a message on
    // err naming the path and cause (a usage-level failure: the test does
    // not start).
    bool open(const CliOptions& options, std::FILE* err);
    // The per-file log for the worker's options; null without --files.
    std::shared_ptr<FileObserver> fileObserver() const { return files_; }
    // How often the read test waited for room in the per-file log's queue;
    // nullopt without --files.
    std::optional<std::int64_t> filesWaits() const {
        return files_ ? std::optional<std::int64_t>(files_->waits()) : std::nullopt;
    }

    // The read test starts now (a refreshTick()).
    void testStarted(std::int64_t tick) { testStart_ = tick; }
    // After each refresh of the test: one timeline row (elapsed ms since
    // testStarted, bytes, files, failures so far), the per-file log written
    // out when due, and a write failure said on err as soon as it is seen
    // (clearing the live line first when liveShown).
    void refreshed(std::int64_t tick, const RunResult& r, std::int64_t failures, std::FILE* err, bool& liveShown);
    // At the end of the run: the timeline's last row (when the test
    // started), then both files written out and closed; the per-file log
    // takes no rows after this. False when any write failed (said on err,
    // once per file).
    bool close(std::int64_t tick, const RunResult& r, std::int64_t failures, std::FILE* err);

private:
    void timelineRow(std::int64_t tick, const RunResult& r, std::int64_t failures);
    bool sayNewErrors(std::FILE* err, bool& liveShown);

    std::shared_ptr<FileLog> files_;
    std::unique_ptr<CsvOutput> timeline_;
    std::int64_t testStart_ = -1;
    std::string waitText_;  // what a signal during a write says (BlockingWait)
    bool filesErrorSaid_ = false, timelineErrorSaid_ = false;
};

// How long the history's append has to answer, as long as the window gives
// its writes to the user's files.
inline constexpr int kHistoryAnswerMs = 3000;

// Appends the run (its report object) to the history file, on a thread of
// its own: a home folder on a share that stopped answering holds that
// thread, never the program past kHistoryAnswerMs (nor past a Ctrl-C). False
// after a message on err naming the path and cause, or saying that the
// append did not answer in time.
bool appendRunToHistory(const RunResult& r, std::FILE* err);

}  // namespace morvick::cli
