#include "display/stall_watch.h"

#include "worker/progress_record.h"

namespace morvick {

void StallWatch::clear() { *this = StallWatch(); }

void StallWatch::observe(RunState state, const ProgressRecord& record, const std::string& dir,
                         const std::string& file, std::int64_t tick) {
    const std::uint64_t answers = record.Answers.load(std::memory_order_acquire);
    const bool halted = record.AtHalt.load(std::memory_order_acquire);
    const bool walking = state == RunState::Calculating || state == RunState::Testing;
    const bool unreached = state == RunState::Paused && !halted;
    if (!unreached) pauseUnreachedSince_ = -1;
    else if (pauseUnreachedSince_ < 0) pauseUnreachedSince_ = tick;
    pauseWaits_ = unreached && tick - pauseUnreachedSince_ >= kPauseGraceMs;
    const bool watch = walking || unreached;
    now_ = tick;
    if (!watch || !watching_ || answers != answers_) {
        // An answer came, or the time since the last one is the user's (a
        // pause, the wait for Start), not the share's.
        endStall();
        lastAnswer_ = tick;
        answers_ = answers;
        watching_ = watch;
        return;
    }
    if (tick - lastAnswer_ >= kStallMs && operation_.empty()) {
        // The item as it stood when the stall was seen: the worker has not
        // moved since, so it is the one waited on.
        // The survey shows the last file it listed, but what it waits on is
        // the directory's listing.
        const bool lists = !record.SurveyDone.load(std::memory_order_acquire) || file.empty();
        path_ = lists ? dir : dir + file;
        operation_ = lists ? "list" : "read";
    }
}

std::optional<std::int64_t> StallWatch::stalledMs() const {
    if (operation_.empty()) return std::nullopt;
    return now_ - lastAnswer_;
}

std::string StallWatch::text() const {
    const auto ms = stalledMs();
    return ms ? "No answer for " + std::to_string(*ms / 1000) + " s" : std::string();
}

std::string StallWatch::path() const { return operation_.empty() ? std::string() : path_; }

void StallWatch::endStall() {
    if (operation_.empty()) return;
    if (kept_.size() < kKept) kept_.push_back({path_, operation_, now_ - lastAnswer_});
    ++count_;
    operation_.clear();
    path_.clear();
}

std::int64_t StallWatch::count() const { return count_ + (operation_.empty() ? 0 : 1); }

std::vector<Stall> StallWatch::kept() const {
    std::vector<Stall> all = kept_;
    if (!operation_.empty() && all.size() < kKept) all.push_back({path_, operation_, now_ - lastAnswer_});
    return all;
}

}  // namespace morvick
