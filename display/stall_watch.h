#pragma once
// Whether a run has stopped moving: no answer from the disk or share (no
// directory entry, no read back) for kStallMs while a walk runs, the same for
// every front end, which feeds it once a refresh and shows what it says. It
// also tells a pause that the worker has not reached yet, because it waits
// inside a call that has not returned, from one that took, and keeps the
// stalls of the run for its report.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "worker/run_state.h"

namespace morvick {

class ProgressRecord;

// One stretch without an answer: the file or directory waited on, what the
// walk was doing there ("list" a directory, "read" a file), and how long it
// lasted (or has lasted so far) in milliseconds.
struct Stall {
    std::string path;
    std::string operation;
    std::int64_t ms = 0;
};

class StallWatch {
public:
    static constexpr std::int64_t kStallMs = 5000;
    static constexpr std::size_t kKept = 100;

    // A new run: no stall seen, none kept.
    void clear();
    // One refresh at `tick` (ms) of a worker in `state` whose record is
    // `record`; `dir` (with its trailing separator) and `file` are the item
    // the record shows as current: the file is waited on while the test
    // reads it, the directory while a walk lists it.
    void observe(RunState state, const ProgressRecord& record, const std::string& dir, const std::string& file,
                 std::int64_t tick);

    // Milliseconds without an answer while that is kStallMs or more; empty
    // while answers come, while the run waits for the user, and with no run.
    std::optional<std::int64_t> stalledMs() const;
    // "No answer for 12 s" while stalled, else "".
    std::string text() const;
    // The path waited on while stalled, else "".
    std::string path() const;
    // A pause was taken kPauseGraceMs ago or more and the worker has not
    // reached it: it waits inside a call to the disk or share that has not
    // returned yet. (A worker reaches a pause within microseconds of it
    // otherwise; the grace keeps that moment from being shown.)
    bool pauseWaits() const { return pauseWaits_; }
    static constexpr std::int64_t kPauseGraceMs = 200;
    static constexpr const char* pauseWaitsStatus = "Pausing\u2026 (waiting for the share)";

    // Every stall of the run so far, the one under way included: their
    // count, and the first kKept of them.
    std::int64_t count() const;
    std::vector<Stall> kept() const;

private:
    void endStall();

    std::uint64_t answers_ = 0;
    bool watching_ = false;       // a walk runs, or a pause not reached yet
    std::int64_t lastAnswer_ = 0;  // tick of the last answer seen
    std::int64_t now_ = 0;
    std::string path_;
    std::string operation_;
    bool pauseWaits_ = false;
    std::int64_t pauseUnreachedSince_ = -1;  // -1: none
    std::int64_t count_ = 0;  // ended stalls
    std::vector<Stall> kept_;
};

}  // namespace morvick
