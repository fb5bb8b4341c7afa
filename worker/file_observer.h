#pragma once
// A look at each file of the read test as it finishes, for what the record's
// running figures do not keep: a per-file log, the slowest files, a chart's
// points. The record stays the only thing a front end's tick reads; an
// observer is for whoever wants every file.

#include <cstdint>
#include <string_view>

#include "worker/failure_record.h"

namespace morvick {

struct FileOutcome {
    std::string_view path;   // valid only during the call
    std::int64_t size = 0;   // the listing's or the open's; 0 when neither gave one
    std::int64_t bytes = 0;  // bytes read, short of size when a read failed
    // From just after the open to just after the close, halts taken off; 0
    // for a file that was never opened.
    std::uint64_t ns = 0;
    // The first operation that failed on this file, when any; error is the
    // system's text for it, empty when nothing failed.
    bool failed = false;
    FailedOp op = FailedOp::Open;
    std::string_view error;
    // The open's time (every open tried) and the close's (0 for a file that
    // never opened), on the same clock as ns and outside it.
    std::uint64_t openNs = 0;
    std::uint64_t closeNs = 0;
    // The reader that read it, from 0 (always 0 with one reader).
    int reader = 0;
};

// Shared by the run's options and its worker's thread, so it lives as long
// as the thread even when the run is discarded while a read hangs.
class FileObserver {
public:
    virtual ~FileObserver() = default;
    // Called on the worker's thread after each file of the read test, failed
    // ones included, outside the file's timing (and the test's, for an
    // observer that may wait: mayWait()). With several readers, on each
    // reader's thread in turn, never two calls at once; a call that waits
    // then holds up the other readers' hand-overs but not their reads, and
    // stays in the test's time. The run waits for it, so it must be
    // quick and must not block on anything a front end holds while it
    // writes: hand the file over and return (cli/file_log.h).
    virtual void fileDone(const FileOutcome& file) noexcept = 0;
    // True for an observer whose call can wait (a full queue): only such a
    // call is timed and left out of the test's time. A quick one is not,
    // since timing it would cost two clock readings a file.
    virtual bool mayWait() const noexcept { return false; }
};

}  // namespace morvick
