// The refresh tick's arithmetic on made-up samples and ticks: averages, the
// estimate and its rounding, last and maximum time and speed, and what Pause,
// Continue and Info leave in the figures shown.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "display/progress_scale.h"
#include "display/run_figures.h"

namespace morvick {
namespace {

// pauseTime is a pending pause length left by Continue; maxSpeed and the
// texts are what an earlier refresh showed.
struct Before {
    std::int64_t lastTick = 0, elapsed = 0, pauseTime = 0;
    std::optional<std::int64_t> maxSpeed = {};
    std::string sCurSpeed = {}, sMaxSpeed = {}, sMaxTime = {};
};

// The figures shown: the test time, the maxima's numbers (empty where their
// texts are), and the texts.
struct After {
    std::int64_t elapsed;
    std::optional<std::int64_t> maxTimeMs, maxSpeed;
    std::string sPrTime, sAverTime, sTotalTime, sCurTime, sMaxTime, sCurSpeed, sMaxSpeed, sSpeed;
};

struct Case {
    const char* name;
    Before before;
    TestSample sample;
    std::int64_t nowTick;
    After want;
};

// A finished file: start and end on the microsecond clock, the microseconds
// it was not halted, and the bytes read (also given as its listed size).
LastFileTiming timed(std::uint64_t startUs, std::uint64_t endUs, std::uint64_t activeUs, std::int64_t bytes) {
    return {startUs, endUs, bytes, activeUs, bytes};
}

struct Maxima {
    std::optional<std::uint64_t> fileNs;
    std::optional<std::int64_t> speed;
};

TestSample sample(std::int64_t prFiles, std::int64_t prSize, std::int64_t totalSize,
                  std::optional<LastFileTiming> last = std::nullopt, std::int64_t curSize = 0, Maxima max = {}) {
    TestSample s;
    s.prDirs = 1;
    s.prFiles = prFiles;
    s.prSize = prSize;
    s.totalSize = totalSize;
    s.curSize = curSize;
    s.curRead = curSize / 2;
    s.lastFile = last;
    s.maxFileNs = max.fileNs;
    s.maxSpeed = max.speed;
    return s;
}

const Case kCases[] = {
    {"nothing finished yet: only the counts and the test time",
     {.lastTick = 1000},
     sample(0, 0, 5000),
     1040,
     {40, std::nullopt, std::nullopt, "00:00:00.04", "", "", "", "", "", "", "0"}},
    {"average is test time div files, truncated",
     {.lastTick = 0, .elapsed = 900},
     sample(3, 600, 1200),
     100,
     {1000, std::nullopt, std::nullopt, "00:00:01.00", "00:00:00.33", "00:00:02.00", "", "", "", "", "0"}},
    {"estimate rounds to nearest (10/3*1 = 3.33 gives 3)",
     {.lastTick = 0},
     sample(1, 3, 10),
     1,
     {1, std::nullopt, std::nullopt, "00:00:00.00", "00:00:00.00", "00:00:00.00", "", "", "", "", "3"}},
    {"a finished file sets last time and speed; the maxima are the worker's",
     {.lastTick = 100},
     sample(1, 5000, 10000, timed(100'000, 150'000, 50'000, 5000), 5000, {50'000'000, 100}),
     150,
     {50, 50, 100, "00:00:00.05", "00:00:00.05", "00:00:00.10", "00:00:00.05", "00:00:00.05", "100", "100",
      "100"}},
    {"the speed divides the bytes of the timed file, not the next file's size",
     {.lastTick = 0, .elapsed = 50},
     sample(1, 5000, 1 << 20, timed(100'000, 150'000, 50'000, 5000), 1 << 20, {50'000'000, 100}),
     0,
     {50, 50, 100, "00:00:00.05", "00:00:00.05", "00:00:10.48", "00:00:00.05", "00:00:00.05", "100", "100",
      "100"}},
    {"a file read in under a millisecond has a time of 0 ms and a speed",
     {.lastTick = 0, .elapsed = 1},
     sample(1, 65535, 65535, timed(7'000, 7'250, 250, 65535), 0, {250'000, 262'140}),
     0,
     {1, 0, 262140, "00:00:00.00", "00:00:00.00", "00:00:00.00", "00:00:00.00", "00:00:00.00", "262.140",
      "262.140", "65.535"}},
    {"a halt inside the file comes off its speed, not off its Last time",
     {.lastTick = 0, .elapsed = 400},
     sample(1, 4000, 4000, timed(1'000'000, 1'300'000, 200'000, 4000), 0, {200'000'000, 20}),
     0,
     {400, 200, 20, "00:00:00.40", "00:00:00.40", "00:00:00.40", "00:00:00.30", "00:00:00.20", "20", "20",
      "10"}},
    {"a pending pause length is used up by the next file, and no longer changes its figures",
     {.lastTick = 0, .elapsed = 400, .pauseTime = 80},
     sample(2, 4000, 8000, timed(1'000'000, 1'050'000, 50'000, 4000), 0, {50'000'000, 80}),
     0,
     {400, 50, 80, "00:00:00.40", "00:00:00.20", "00:00:00.80", "00:00:00.05", "00:00:00.05", "80", "80",
      "10"}},
    {"a file of no measurable time (under a microsecond) sets no speed",
     {.lastTick = 0, .elapsed = 10, .maxSpeed = 3, .sCurSpeed = "3", .sMaxSpeed = "3"},
     sample(1, 10, 10, timed(500, 500, 0, 10), 0, {0, std::nullopt}),
     0,
     {10, 0, 3, "00:00:00.01", "00:00:00.01", "00:00:00.01", "00:00:00.00", "00:00:00.00", "3", "3", "1"}},
    {"the maxima are over every file, whatever the last file was",
     {.lastTick = 0, .elapsed = 100},
     sample(2, 1000, 1000, timed(0, 100'000, 100'000, 1000), 0, {1'000'000'000, 500}),
     0,
     {100, 1000, 500, "00:00:00.10", "00:00:00.05", "00:00:00.10", "00:00:00.10", "00:00:01.00", "10", "500",
      "10"}},
    {"the longest time is the worker's nanoseconds in whole milliseconds",
     {.lastTick = 0, .elapsed = 10},
     sample(1, 10, 10, std::nullopt, 0, {1'999'999, 5}),
     0,
     {10, 1, 5, "00:00:00.01", "00:00:00.01", "00:00:00.01", "", "00:00:00.00", "", "5", "1"}},
    {"the speed keeps all 64 bits",
     {.lastTick = 0, .elapsed = 1},
     sample(1, (std::int64_t{1} << 32) + 5, (std::int64_t{1} << 32) + 5,
            timed(0, 1000, 1000, (std::int64_t{1} << 32) + 5), 0, {1'000'000, (std::int64_t{1} << 32) + 5}),
     0,
     {1, 1, (std::int64_t{1} << 32) + 5, "00:00:00.00", "00:00:00.00", "00:00:00.00", "00:00:00.00",
      "00:00:00.00", "4.294.967.301", "4.294.967.301", "4.294.967.301"}},
};

class ShowTestFiguresTable : public ::testing::TestWithParam<Case> {};

TEST_P(ShowTestFiguresTable, GivesTheFigures) {
    const Case& c = GetParam();
    RunFigures f;
    f.LastTick = c.before.lastTick;
    f.Elapsed = c.before.elapsed;
    f.PauseTime = c.before.pauseTime;
    f.maxSpeed = c.before.maxSpeed;
    f.SCurSpeed = c.before.sCurSpeed;
    f.SMaxSpeed = c.before.sMaxSpeed;
    f.SMaxTime = c.before.sMaxTime;
    f.NowTick = c.nowTick;
    f.ShowTestFigures(c.sample, c.nowTick + 1);

    EXPECT_EQ(f.Elapsed, c.want.elapsed);
    EXPECT_EQ(f.LastTick, c.nowTick + 1);
    EXPECT_EQ(f.maxTimeMs, c.want.maxTimeMs);
    EXPECT_EQ(f.maxSpeed, c.want.maxSpeed);
    EXPECT_EQ(f.SPrTime, c.want.sPrTime);
    EXPECT_EQ(f.SAverTime, c.want.sAverTime);
    EXPECT_EQ(f.STotalTime, c.want.sTotalTime);
    EXPECT_EQ(f.SCurTime, c.want.sCurTime);
    EXPECT_EQ(f.SMaxTime, c.want.sMaxTime);
    EXPECT_EQ(f.SCurSpeed, c.want.sCurSpeed);
    EXPECT_EQ(f.SMaxSpeed, c.want.sMaxSpeed);
    EXPECT_EQ(f.SSpeed, c.want.sSpeed);
    EXPECT_EQ(f.SPrDirs, "1");
    EXPECT_EQ(f.progressTotalPosition, c.sample.prSize);
    EXPECT_EQ(f.progressCurrentMaximum, c.sample.curSize);
    EXPECT_EQ(f.progressCurrentPosition, c.sample.curRead);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowTestFiguresTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct Estimate {
    std::int64_t totalSize, prSize, elapsed, want;
};

TEST(EstimateTotalTime, DividesFirstAndRoundsTiesToEven) {
    const Estimate cases[] = {
        {10, 3, 1, 3},                   // 3.33
        {5, 2, 1, 2},                    // 2.5: tie to even
        {7, 2, 1, 4},                    // 3.5: tie to even
        {2, 3, 3, 2},                    // 0.666... * 3 = 2 exactly in 64 bits
        {1000, 1000, 1234, 1234},
        {std::int64_t{1} << 62, 3, 3, std::int64_t{1} << 62},
        {INT64_MAX, 1, 2, INT64_MAX},    // beyond range: held at the limit
        {0, 5, 100, 0},
    };
    for (const Estimate& e : cases)
        EXPECT_EQ(RunFigures::estimateTotalTime(e.totalSize, e.prSize, e.elapsed), e.want)
            << e.totalSize << " / " << e.prSize << " * " << e.elapsed;
}

// Test time starts at Start; a pause counts neither in the test time shown
// nor in the speed of the file that it interrupted; time between the last
// refresh before the pause and the pause is not counted either.
TEST(PauseBookkeeping, APauseDuringTheTestIsTakenOffOnce) {
    RunFigures f;
    f.beginInfo();
    f.ClearFigures();
    f.beginTest(1000, 20000, 500);
    EXPECT_EQ(f.Elapsed, 0);
    EXPECT_EQ(f.progressTotalMaximum, 20000);
    EXPECT_EQ(f.progressCurrentMaximum, 500);

    f.NowTick = 1100;
    f.ShowTestFigures(sample(0, 0, 20000), 1100);
    EXPECT_EQ(f.SPrTime, "00:00:00.10");

    f.pauseTest(1150);
    f.continueRun(2150, true);
    // A refresh just after Continue: the second paused shows nowhere.
    f.NowTick = 2150;
    f.ShowTestFigures(sample(0, 0, 20000), 2150);
    EXPECT_EQ(f.SPrTime, "00:00:00.10");
    EXPECT_EQ(f.SMaxTime, "");
    EXPECT_FALSE(f.maxTimeMs);

    // The file read across the pause: 1,060 ms whole, 60 ms of reading.
    f.NowTick = 2200;
    f.ShowTestFigures(sample(1, 6000, 20000, timed(1'120'000, 2'180'000, 60'000, 6000), 0, {60'000'000, 100}), 2200);
    EXPECT_EQ(f.SPrTime, "00:00:00.15");
    EXPECT_EQ(f.SSpeed, "40");  // 6,000 bytes over 150 ms, not over 1,150
    EXPECT_EQ(f.SCurTime, "00:00:01.06");
    EXPECT_EQ(f.SCurSpeed, "100");
    EXPECT_EQ(f.SMaxTime, "00:00:00.06");
    EXPECT_EQ(f.maxTimeMs, 60);
    EXPECT_EQ(f.maxSpeed, 100);

    // The next file is not charged the pause again.
    f.NowTick = 2300;
    f.ShowTestFigures(sample(2, 12000, 20000, timed(2'200'000, 2'260'000, 60'000, 6000), 0, {60'000'000, 100}),
                      2300);
    EXPECT_EQ(f.SPrTime, "00:00:00.25");
    EXPECT_EQ(f.SCurSpeed, "100");
    EXPECT_EQ(f.SMaxTime, "00:00:00.06");
    EXPECT_EQ(f.SMaxSpeed, "100");
}

// A pause taken during the survey, even after a test pause of an earlier run
// left a length pending, takes nothing off the test that follows.
TEST(PauseBookkeeping, APauseDuringTheSurveyTakesNothingOffTheTest) {
    RunFigures f;
    f.beginInfo();
    f.pauseTest(10000);
    f.continueRun(10300, true);
    f.beginInfo();
    f.ClearFigures();
    f.continueRun(50000, false);
    EXPECT_EQ(f.LastTick, 50000);

    f.beginTest(60000, 4000, 4000);
    f.NowTick = 60200;
    f.ShowTestFigures(sample(1, 4000, 4000, timed(60'000'000, 60'200'000, 200'000, 4000), 0, {200'000'000, 20}),
                      60200);
    EXPECT_EQ(f.SPrTime, "00:00:00.20");
    EXPECT_EQ(f.SSpeed, "20");
    EXPECT_EQ(f.SCurSpeed, "20");
    EXPECT_EQ(f.SMaxTime, "00:00:00.20");
}

// Info, as the window and the CLI take it (beginInfo, then ClearFigures),
// leaves none of the last run's maxima shown: until the new run's record has
// a file, its maxima fields are blank.
TEST(PauseBookkeeping, InfoLeavesNoneOfTheLastRunsMaxima) {
    RunFigures f;
    f.beginTest(0, 1000, 1000);
    f.NowTick = 100;
    f.ShowTestFigures(sample(1, 1000, 1000, timed(0, 100'000, 100'000, 1000), 0, {100'000'000, 10}), 100);
    ASSERT_EQ(f.SMaxTime, "00:00:00.10");
    ASSERT_EQ(f.SMaxSpeed, "10");

    f.beginInfo();
    f.ClearFigures();
    f.beginTest(200, 1000, 1000);
    f.NowTick = 250;
    f.ShowTestFigures(sample(0, 0, 1000), 250);
    EXPECT_EQ(f.SMaxTime, "");
    EXPECT_EQ(f.SMaxSpeed, "");
    EXPECT_FALSE(f.maxTimeMs);
    EXPECT_FALSE(f.maxSpeed);
    EXPECT_EQ(f.SPrTime, "00:00:00.05");
}

TEST(ScaleForBar, KeepsTheProportionPastTheIntRange) {
    struct Row {
        std::int64_t maximum, position;
        ScaledBar want;
    };
    const std::int64_t g4 = std::int64_t{1} << 32;
    const Row rows[] = {
        {100, 40, {100, 40}},
        {0, 0, {0, 0}},
        {INT_MAX, INT_MAX, {INT_MAX, INT_MAX}},
        {std::int64_t{INT_MAX} + 1, std::int64_t{INT_MAX} + 1, {1 << 30, 1 << 30}},
        {g4 + g4 / 2, g4, {(g4 + g4 / 2) >> 2, int(g4 >> 2)}},       // 6 GiB, 4 GiB read
        {INT64_MAX, INT64_MAX / 2, {int(INT64_MAX >> 32), int((INT64_MAX / 2) >> 32)}},
        {100, 150, {100, 100}},                                      // grew after the survey
        {-5, -1, {0, 0}},
    };
    for (const Row& r : rows) {
        const ScaledBar got = scaleForBar(r.maximum, r.position);
        EXPECT_EQ(got, r.want) << r.maximum << ", " << r.position;
        EXPECT_LE(got.position, got.maximum);
    }
}

}  // namespace
}  // namespace morvick
