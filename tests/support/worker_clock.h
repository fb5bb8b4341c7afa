#pragma once
// Clocks (platform/tick.h) that only the worker moves: every reading of the
// fine clock taken on another thread than the one that installed it adds
// `stepMs`, and readings on the installing thread (the front end's), of the
// fine clock and of the tick alike, see it as it stands. The worker reads the
// fine clock once after a file's open and once after its close, and once each
// at the start and the end of the test, so with one front-end thread every
// file takes exactly `stepMs` and the test's elapsed time is 2 * stepMs a
// file plus 2 * stepMs: a run's figures have one right value each.

#include <cstdint>

namespace morvick::test {

class WorkerDrivenTick {
public:
    explicit WorkerDrivenTick(std::uint64_t stepMs = 1000);
    // Restores the system's clocks.
    ~WorkerDrivenTick();
    WorkerDrivenTick(const WorkerDrivenTick&) = delete;
    WorkerDrivenTick& operator=(const WorkerDrivenTick&) = delete;
};

}  // namespace morvick::test
