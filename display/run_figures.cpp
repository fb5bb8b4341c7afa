#include "display/run_figures.h"

#include <cmath>
#include <limits>

#include "text/point_breaker.h"
#include "text/time_text.h"

namespace morvick {

TestSample takeTestSample(ProgressRecord& r) {
    TestSample s;
    s.prDirs = r.PrDirs.load(std::memory_order_relaxed);
    s.prFiles = r.PrFiles.load(std::memory_order_relaxed);
    s.prSize = r.PrSize.load(std::memory_order_relaxed);
    s.totalSize = r.TotalSize.load(std::memory_order_relaxed);
    s.curSize = r.CurSize.load(std::memory_order_relaxed);
    s.curRead = r.CurRead.load(std::memory_order_relaxed);
    s.lastFile = r.takeLastFile();
    return s;
}

void RunFigures::ClearFigures() {
    for (std::string* s : {&STotalDirs, &STotalFiles, &STotalSize, &STotalTime, &SPrDirs, &SPrFiles, &SPrSize,
                           &SPrTime, &SAverTime, &SMaxTime, &SCurTime, &SSpeed, &SMaxSpeed, &SCurSpeed,
                           &SDirectoryProcessed, &SFileProcessed})
        s->clear();
    totalTimeMs.reset();
    averageTimeMs.reset();
    lastTimeMs.reset();
    maxTimeMs.reset();
    speed.reset();
    lastSpeed.reset();
    maxSpeed.reset();
}

void RunFigures::ShowSurveyFigures(std::int64_t totalDirs, std::int64_t totalFiles, std::int64_t totalSize) {
    STotalDirs = Grouped(totalDirs);
    STotalFiles = Grouped(totalFiles);
    STotalSize = Grouped(totalSize);
}

void RunFigures::ShowCurrentItem(const std::string& curDir, const std::string& curFile) {
    SFileProcessed = curFile;
    SDirectoryProcessed = curDir;
}

std::int64_t RunFigures::estimateTotalTime(std::int64_t totalSize, std::int64_t prSize, std::int64_t elapsed) {
    // Division first, then the product, each rounded to nearest in long
    // double; then to a double, and that to the nearest integer with ties to
    // even. Where long double has a 64-bit significand (x87 extended: GCC and
    // Clang on x86) the estimate matches that precision; where it is a plain
    // double (MSVC, and GCC on some other targets) the last digits of a very
    // large estimate may differ.
    const long double ratio = static_cast<long double>(totalSize) / static_cast<long double>(prSize);
    const long double product = ratio * static_cast<long double>(elapsed);
    const double rounded = std::nearbyint(static_cast<double>(product));
    constexpr double kLimit = 9.2e18;
    if (!(rounded < kLimit)) return std::numeric_limits<std::int64_t>::max();
    if (!(rounded > -kLimit)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

void RunFigures::ShowTestFigures(const TestSample& s, std::int64_t currentTick) {
    Elapsed += NowTick - LastTick;
    LastTick = currentTick;

    SPrDirs = Grouped(s.prDirs);
    SPrFiles = Grouped(s.prFiles);
    SPrSize = Grouped(s.prSize);

    if (s.prFiles != 0) {
        averageTimeMs = Elapsed / s.prFiles;
        SAverTime = TimeText(*averageTimeMs);
    }
    if (s.prSize != 0) {
        totalTimeMs = estimateTotalTime(s.totalSize, s.prSize, Elapsed);
        STotalTime = TimeText(*totalTimeMs);
    }
    progressTotalPosition = s.prSize;
    progressCurrentMaximum = s.curSize;
    progressCurrentPosition = s.curRead;
    SPrTime = TimeText(Elapsed);

    if (s.lastFile) {
        const LastFileTiming& f = *s.lastFile;
        const auto whole = static_cast<std::int64_t>(f.end - f.start);
        lastTimeMs = whole;
        SCurTime = TimeText(whole);
        const std::int64_t t = whole - PauseTime;
        if (t > MaxTime) {
            MaxTime = t;
            maxTimeMs = whole;
            SMaxTime = SCurTime;
        }
        if (t > 0) {
            // The size of the file that was timed, not of a later one; cut to
            // 32 bits, the width of the field the speed is shown in, so a
            // speed past 2 GB per ms wraps as it does there.
            const auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.size / t));
            lastSpeed = v;
            SCurSpeed = Grouped(v);
            PauseTime = 0;
            if (static_cast<std::int64_t>(v) > MaxSpeed) {
                MaxSpeed = v;
                maxSpeed = v;
                SMaxSpeed = SCurSpeed;
            }
        } else {
            // A pending pause as long as this file or longer was taken between
            // files: no speed from it, and the pause is used up.
            PauseTime = 0;
        }
    }

    if (Elapsed != 0) {
        speed = s.prSize / Elapsed;
        SSpeed = Grouped(*speed);
    }
}

void RunFigures::beginInfo() {
    PauseTime = 0;
    MaxTime = 0;
    MaxSpeed = 0;
}

void RunFigures::beginTest(std::int64_t tick, std::int64_t totalSize, std::int64_t curSize) {
    Elapsed = 0;
    LastTick = tick;
    progressTotalMaximum = totalSize;
    progressCurrentMaximum = curSize;
}

void RunFigures::continueRun(std::int64_t tick, bool pausedDuringTest) {
    PauseTime = pausedDuringTest ? tick - PauseTime : 0;
    LastTick = tick;
}

}  // namespace morvick
