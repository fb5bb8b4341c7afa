#pragma once
// What a run measured, and its two printed forms: the window's figures as
// text, or one JSON object.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/run_figures.h"

namespace morvick::cli {

struct FileTimeStats {
    std::uint64_t count = 0, minNs = 0, p50Ns = 0, p90Ns = 0, p99Ns = 0, maxNs = 0;
};

struct RunResult {
    std::string startDir;
    std::vector<std::string> masks;
    bool recursive = true;
    bool cold = false;
    bool partial = false;   // interrupted before both phases ran
    bool testStarted = false;

    std::int64_t totalDirs = 0, totalFiles = 0, totalSize = 0;
    std::int64_t processedDirs = 0, processedFiles = 0, processedBytes = 0;
    std::int64_t surveyMs = 0;
    RunFigures figures;  // the window's figures; Elapsed is the test time

    std::uint64_t readNs = 0;  // test time from the nanosecond clock
    FileTimeStats fileTimes;
};

std::string textReport(const RunResult& r);
std::string jsonReport(const RunResult& r);

}  // namespace morvick::cli
