#pragma once
// The first look at the start directory: could the run's worker open it? On
// a dead share the open itself may never return, so the command line waits
// for it while Ctrl-C is watched, and the worker goes on with the survey
// meanwhile (it is the survey's own first open, not one made apart).

#include "worker/work_thread.h"

namespace morvick::cli {

enum class StartCheck {
    Open,         // the directory can be listed
    Failed,       // it cannot; error holds the system's code
    Interrupted,  // Ctrl-C came while the open had not returned
};

// The interrupt handler must be in place. A worker that ended without
// opening anything (cancelled) counts as Open: its figures tell the rest. On
// Interrupted the open is left running on the worker's thread, and the
// program is expected to end.
StartCheck awaitStartDirectory(const TWorkThread& worker, int& error);

}  // namespace morvick::cli
