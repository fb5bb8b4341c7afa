#pragma once
// The failure count in plain words, as the window's status bar shows it
// beside the run's status: "3 files unreadable", "1 directory unlistable,
// 3 files unreadable". Read off the record's lock-free counters, so a
// front end's tick can call it at any time without waiting.

#include <cstdint>
#include <string>

#include "display/failure_text.h"
#include "display/number_forms.h"
#include "worker/failure_record.h"

namespace morvick {

// "1 directory unlistable", "2 files unreadable", both joined by ", " with
// the directories first; empty when both are 0 (negative counts as 0).
std::string failureCountText(std::int64_t directories, std::int64_t files);

// The counts of a run so far. Before the test they are the survey's. Once
// the test has started, the read test walks the same tree again and meets
// the same unlistable directories and unreadable files, so each kind shows
// the larger of the two walks' counts rather than their sum, which would
// name such an item twice.
std::string failureCountText(const FailureCounts& counts, bool testStarted);
std::string failureCountText(const FailureRecord& record, bool testStarted);

// The failure list's heading: what its rows count (failed operations, one a
// row, so an item that failed in both walks is two) and which items they are,
// by walk: "11 failed operations: 3 directories in both walks, 5 files.";
// with more than `listed` kept, how many were only counted. "Nothing has
// failed." for none.
std::string failureListHeading(const FailureCounts& counts, std::int64_t listed, const NumberForms& forms = {});

}  // namespace morvick
