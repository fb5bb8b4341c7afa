#pragma once
// The figures of a run as the window shows them, and the arithmetic of the
// refresh tick that derives them from the worker's progress record. Kept free
// of any toolkit so that the window and the CLI compute the same figures and
// tests can drive it with made-up records and ticks.

#include <cstdint>
#include <optional>
#include <string>

#include "display/stall_watch.h"
#include "worker/progress_record.h"

namespace morvick {

// What one refresh takes from the worker during the test.
struct TestSample {
    std::int64_t prDirs = 0;
    std::int64_t prFiles = 0;
    std::int64_t prSize = 0;
    std::int64_t totalSize = 0;
    std::int64_t curSize = 0;
    std::int64_t curRead = 0;
    // The file finished since the last refresh, if any (taken and cleared).
    std::optional<LastFileTiming> lastFile;
    // The worker's longest file time in nanoseconds and highest file speed
    // in bytes per ms, over every file so far; empty while there is none.
    std::optional<std::uint64_t> maxFileNs;
    std::optional<std::int64_t> maxSpeed;
};

// Reads a sample off a live record; takes (and so clears) its last file.
TestSample takeTestSample(ProgressRecord& record);

class RunFigures {
public:
    // The window's bookkeeping fields, in milliseconds or ticks.
    std::int64_t LastTick = 0;
    std::int64_t NowTick = 0;
    std::int64_t Elapsed = 0;
    // No figure reads these three: the maxima shown are the worker's, over
    // every file (maxTimeMs, maxSpeed below), and a pause is kept out of the
    // test time by moving LastTick at Continue and out of a file's speed by
    // the worker. They remain as the design's record of the run control's
    // steps: MaxTime and MaxSpeed mirror the last maxima shown (0 from Info
    // until a file is timed); PauseTime holds the tick a test pause began,
    // from Continue the pause's length, and 0 again once a file finishes.
    std::int64_t MaxTime = 0;
    std::int64_t MaxSpeed = 0;
    std::int64_t PauseTime = 0;

    // The sixteen fields' texts; empty means the field shows nothing.
    std::string STotalDirs, STotalFiles, STotalSize, STotalTime;
    std::string SPrDirs, SPrFiles, SPrSize, SPrTime;
    std::string SAverTime, SMaxTime, SCurTime;
    std::string SSpeed, SMaxSpeed, SCurSpeed;
    std::string SDirectoryProcessed, SFileProcessed;

    // The numbers behind the texts, empty exactly where the text is.
    std::optional<std::int64_t> totalTimeMs, averageTimeMs, lastTimeMs, maxTimeMs;
    std::optional<std::int64_t> speed, lastSpeed, maxSpeed;

    // Whether the run has stopped moving, and its stalls so far; fed on every
    // refresh, cleared at Info.
    StallWatch stall;

    // Progress bars, in the record's 64-bit units; a toolkit scales them.
    std::int64_t progressTotalMaximum = 0, progressTotalPosition = 0;
    std::int64_t progressCurrentMaximum = 0, progressCurrentPosition = 0;

    void ClearFigures();
    void ShowSurveyFigures(std::int64_t totalDirs, std::int64_t totalFiles, std::int64_t totalSize);
    void ShowCurrentItem(const std::string& curDir, const std::string& curFile);
    // NowTick must be set first; currentTick is the tick read at this step.
    void ShowTestFigures(const TestSample& sample, std::int64_t currentTick);

    // The run control's bookkeeping.
    void beginInfo();  // MaxTime, MaxSpeed, PauseTime := 0; no stall
    void beginTest(std::int64_t tick, std::int64_t totalSize, std::int64_t curSize);
    void pauseTest(std::int64_t tick) { PauseTime = tick; }
    // After a pause taken during the survey PauseTime stays 0: there is no
    // test time to take it off.
    void continueRun(std::int64_t tick, bool pausedDuringTest);

    // TotalSize / PrSize * Elapsed as the window rounds it (see the .cpp).
    static std::int64_t estimateTotalTime(std::int64_t totalSize, std::int64_t prSize, std::int64_t elapsed);
};

}  // namespace morvick
