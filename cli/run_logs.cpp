/*
 * Handles what a run leaves besides its report: the per-file log, the timeline CSV and the history
 * line. prepare makes the file observer before the worker, open creates the files, then refreshed
 * and close write rows and flush. Each of these runs under a BlockingWait that names the paths.
 * Each write error is said once per file. The history append runs on a detached thread, which is
 * waited for only a bounded time.
 */
#include "cli/run_logs.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "cli/interrupt.h"
#include "display/run_history.h"
#include "text/utf8.h"

namespace morvick::cli {

void RunLogs::prepare(const CliOptions& o) {
    if (!o.filesPath.empty()) files_ = std::make_shared<FileLog>();
}

bool RunLogs::open(const CliOptions& o, std::FILE* err) {
    // Named once, for every wait on the logs from here on.
    for (const std::string* path : {&o.filesPath, &o.timelinePath})
        if (!path->empty()) waitText_ += (waitText_.empty() ? "writing '" : "' and '") + printableText(*path);
    // With both paths the text reads "writing 'a' and 'b', which did not take the data"; with
    // neither it stays empty.
    if (!waitText_.empty()) waitText_ += "', which did not take the data";
    BlockingWait wait(waitText_);
    // files_ exists only when prepare saw --files, so open must follow prepare or the per-file log
    // is never opened.
    if (files_) {
        if (const std::string e = files_->open(o.filesPath); !e.empty()) {
            std::fprintf(err, "morvick-cli: --files: %s\n", e.c_str());
            return false;
        }
    }
    if (!o.timelinePath.empty()) {
        timeline_ = std::make_unique<CsvOutput>();
        if (const std::string e = timeline_->open(o.timelinePath, {"elapsed_ms", "bytes", "files", "failures"});
            !e.empty()) {
            std::fprintf(err, "morvick-cli: --timeline: %s\n", e.c_str());
            return false;
        }
    }
    return true;
}

void RunLogs::timelineRow(std::int64_t tick, const RunResult& r, std::int64_t failures) {
    // testStart_ stays -1 until testStarted, so no row is written before the test; after
    // testStarted(1000), a tick of 1250 writes elapsed_ms 250.
    if (!timeline_ || testStart_ < 0) return;
    timeline_->add({std::to_string(tick - testStart_), std::to_string(r.processedBytes),
                    std::to_string(r.processedFiles), std::to_string(failures)});
}

// Returns whether either file has an error, whether it is new or was said before. Only the first
// sighting is printed, and it first erases the live line with a carriage return and clear-to-end.
bool RunLogs::sayNewErrors(std::FILE* err, bool& liveShown) {
    bool any = false;
    const auto say = [&](const std::string& e, bool& said) {
        if (e.empty()) return;
        any = true;
        if (said) return;
        said = true;
        if (liveShown) std::fputs("\r\033[K", err);
        liveShown = false;
        std::fprintf(err, "morvick-cli: %s\n", e.c_str());
    };
    if (files_) say(files_->error(), filesErrorSaid_);
    if (timeline_) say(timeline_->error(), timelineErrorSaid_);
    return any;
}

void RunLogs::refreshed(std::int64_t tick, const RunResult& r, std::int64_t failures, std::FILE* err,
                        bool& liveShown) {
    BlockingWait wait(waitText_);
    timelineRow(tick, r, failures);
    if (files_) files_->flushIfDue();
    sayNewErrors(err, liveShown);
}

bool RunLogs::close(std::int64_t tick, const RunResult& r, std::int64_t failures, std::FILE* err) {
    BlockingWait wait(waitText_);
    timelineRow(tick, r, failures);
    if (files_) files_->close();
    if (timeline_) timeline_->close();
    bool liveShown = false;
    // Fails on any error a file ever had, not only a new one; liveShown starts false, so nothing
    // is erased here.
    return !sayNewErrors(err, liveShown);
}

bool appendRunToHistory(const RunResult& r, std::FILE* err) {
    std::string problem;
    const std::string path = historyFilePath(problem);
    if (path.empty()) {
        std::fprintf(err, "morvick-cli: --history: cannot find where the history goes: %s\n", problem.c_str());
        return false;
    }
    // Shared with the thread, which may outlive this call (and is then left
    // to end with the program).
    struct Append {
        std::mutex m;
        std::condition_variable done;
        bool finished = false;
        std::string message;
    };
    auto state = std::make_shared<Append>();
    std::thread([state, path, line = reportObject(r)] {
        std::string message = appendHistory(path, line);
        std::lock_guard g(state->m);
        state->message = std::move(message);
        state->finished = true;
        state->done.notify_all();
    }).detach();
    std::unique_lock lk(state->m);
    // In slices, as a signal cannot wake the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHistoryAnswerMs);
    // Only a Ctrl-C arriving during the append ends the wait early; one that came before this call
    // does not.
    const bool wasInterrupted = interrupted();
    while (!state->finished && std::chrono::steady_clock::now() < until && interrupted() == wasInterrupted)
        state->done.wait_for(lk, std::chrono::milliseconds(25));
    // finished is read under the lock, so an append that ends just past the deadline still counts;
    // with 3000 ms the message says "within 3 s".
    if (!state->finished) {
        const std::string why = interrupted() != wasInterrupted
                                    ? "interrupted while appending to"
                                    : "no answer within " + std::to_string(kHistoryAnswerMs / 1000) + " s from";
        std::fprintf(err, "morvick-cli: --history: %s the history '%s'; the run is not in it\n", why.c_str(),
                     printableText(path).c_str());
        return false;
    }
    if (!state->message.empty()) {
        std::fprintf(err, "morvick-cli: --history: %s\n", state->message.c_str());
        return false;
    }
    return true;
}

}  // namespace morvick::cli
