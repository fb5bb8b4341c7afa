#include "display/run_figures.h"

#include <cmath>
#include <limits>

#include "text/point_breaker.h"
#include "text/time_text.h"
#include "worker/file_speed.h"

namespace morvick {

TestSample takeTestSample(ProgressRecord& r) {
    TestSample s;
    s.prDirs = r.PrDirs.load(std::memory_order_relaxed);
    s.prFiles = r.PrFiles.load(std::memory_order_relaxed);
    s.prSize = r.PrSize.load(std::memory_order_relaxed);
    s.totalSize = r.TotalSize.load(std::memory_order_relaxed);
    s.curSize = r.CurSize.load(std::memory_order_relaxed);
    s.curRead = r.CurRead.load(std::memory_order_relaxed);
    // The maxima after the last file, so they hold it (the worker sets them
    // before it publishes the file).
    s.lastFile = r.takeLastFile();
    if (s.prFiles > 0 || s.lastFile) s.maxFileNs = r.MaxFileNs.load(std::memory_order_relaxed);
    if (const std::int64_t v = r.MaxSpeed.load(std::memory_order_relaxed); v >= 0) s.maxSpeed = v;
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
        // Times on the microsecond clock, shown in whole milliseconds: Last
        // is the file's whole time, a halt inside it included; its speed is
        // that of the bytes read over the time it was not halted.
        const LastFileTiming& f = *s.lastFile;
        const auto whole = static_cast<std::int64_t>((f.end - f.start) / 1000u);
        lastTimeMs = whole;
        SCurTime = TimeText(whole);
        if (f.activeUs > 0) {
            lastSpeed = bytesPerMs(f.bytes, f.activeUs);
            SCurSpeed = Grouped(*lastSpeed);
        }
        // A pending pause length is used up by the file that follows it; the
        // worker has already taken the halts out of the file's own time.
        PauseTime = 0;
    }
    // The maxima are the worker's, over every file, not only over the files
    // that finished just before a refresh.
    if (s.maxFileNs) {
        MaxTime = static_cast<std::int64_t>(*s.maxFileNs / 1'000'000u);
        maxTimeMs = MaxTime;
        SMaxTime = TimeText(MaxTime);
    }
    if (s.maxSpeed) {
        MaxSpeed = *s.maxSpeed;
        maxSpeed = MaxSpeed;
        SMaxSpeed = Grouped(MaxSpeed);
    }

    if (Elapsed != 0) {
        speed = s.prSize / Elapsed;
        SSpeed = Grouped(*speed);
    }
}

void RunFigures::beginInfo() {
    stall.clear();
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
