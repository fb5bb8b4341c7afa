// The live line's phase: several readers are named while they read, as the
// window's status names them; one reader's line, the other phases and a
// stall read as they always did, and the line still fits its width.

#include <gtest/gtest.h>

#include <string>

#include "cli/progress_line.h"
#include "worker/progress_record.h"

namespace morvick::cli {
namespace {

RunResult liveRun(int readers, bool testing) {
    RunResult r;
    r.readers.count = readers;
    r.totalFiles = 10;
    r.totalSize = 1000;
    r.testStarted = testing;
    r.processedFiles = testing ? 4 : 0;
    r.processedBytes = testing ? 400 : 0;
    return r;
}

TEST(CliProgressLine, SaysTheReadersWhileTheyRead) {
    const struct {
        RunState phase;
        int readers;
        bool testing;
        const char* starts;
    } cases[] = {
        {RunState::Calculating, 8, false, "Calculating disk information (8 readers): 10 files"},
        {RunState::Testing, 8, true, "Testing disk speed (8 readers): 4/10 files"},
        {RunState::Testing, 1, true, "Testing disk speed: 4/10 files"},
        {RunState::Calculating, 1, false, "Calculating disk information: 10 files"},
    };
    for (const auto& c : cases) {
        const std::string line = progressLine(c.phase, liveRun(c.readers, c.testing), 200);
        EXPECT_EQ(line.rfind(c.starts, 0), 0u) << line;
        // Cut to a narrow terminal, the phase goes before the figures do.
        const std::string narrow = progressLine(c.phase, liveRun(c.readers, c.testing), 30);
        EXPECT_LE(narrow.size(), 30u) << narrow;
        EXPECT_EQ(narrow.find("readers"), std::string::npos) << narrow;
    }
}

TEST(CliProgressLine, AStallIsSaidBesideThePhase) {
    RunResult r = liveRun(8, true);
    ProgressRecord record;
    r.figures.stall.observe(RunState::Testing, record, "/share/", "big.bin", 0);
    r.figures.stall.observe(RunState::Testing, record, "/share/", "big.bin", 12000);
    const std::string line = progressLine(RunState::Testing, r, 200);
    EXPECT_EQ(line.rfind("Testing disk speed (8 readers), no answer for 12 s: ", 0), 0u) << line;
}

// On 80 and 60 columns during a stall with 8 readers: the phase and the
// stall stay first; the bar goes, then the estimate, then the long name,
// the elapsed time and the speed, before any count.
TEST(CliProgressLine, DropsWhatTellsLeastFirst) {
    RunResult r = liveRun(8, true);
    r.totalFiles = 257;
    r.processedFiles = 40;
    r.totalSize = 23'115'692;
    r.processedBytes = 2'000'000;
    r.figures.Elapsed = 6'490;
    r.figures.speed = 308;
    r.figures.totalTimeMs = 75'000;
    ProgressRecord record;
    r.figures.stall.observe(RunState::Testing, record, "/share/", "big.bin", 0);
    r.figures.stall.observe(RunState::Testing, record, "/share/", "big.bin", 6'500);
    const struct {
        int width;
        const char* line;
    } cases[] = {
        {200, "Testing disk speed (8 readers), no answer for 6 s: 40/257 files, 2000000/23115692 b, 0.308 MB/s, "
              "6.5 s of ~1 min 15 s ["},
        {110, "Testing disk speed (8 readers), no answer for 6 s: 40/257 files, 2000000/23115692 b, 0.308 MB/s, "
              "6.5 s"},
        {79, "Testing (8 readers), no answer for 6 s: 40/257 files, 2000000/23115692 b"},
        {59, "Testing (8 readers), no answer for 6 s: 40/257 files"},
        {39, "Testing, no answer for 6 s: 40/257 file"},
    };
    for (const auto& c : cases) {
        const std::string line = progressLine(RunState::Testing, r, c.width);
        EXPECT_LE(line.size(), static_cast<std::size_t>(c.width)) << line;
        EXPECT_EQ(line.rfind(c.line, 0), 0u) << c.width << ": " << line;
        if (c.width < 200) {
            EXPECT_EQ(line.find('['), std::string::npos) << line;
            EXPECT_EQ(line.find(" of ~"), std::string::npos) << line;
        }
    }
}

// No estimate from the first files' burst or stall: it comes after 3 % of
// the bytes (and a second), or after 10 s.
TEST(CliProgressLine, NoEstimateUntilItMeansSomething) {
    const struct {
        std::int64_t bytes, elapsedMs;
        bool estimate;
    } cases[] = {
        {10, 6'490, false},      // 10 of 23 MB after 6.5 s: thousands of hours
        {10, 10'000, true},      // but 10 s is long enough to say so
        {29'999, 5'000, false},  // under 3 % of 1 MB
        {30'000, 999, false},    // 3 %, within the first second
        {30'000, 1'000, true},
    };
    for (const auto& c : cases) {
        RunResult r = liveRun(1, true);
        r.totalSize = c.bytes > 100 ? 1'000'000 : 23'115'692;
        r.processedBytes = c.bytes;
        r.figures.Elapsed = c.elapsedMs;
        r.figures.speed = 1;
        r.figures.totalTimeMs = 1'000'000;
        EXPECT_EQ(estimateMeansSomething(r), c.estimate) << c.bytes << " b, " << c.elapsedMs << " ms";
        const std::string line = progressLine(RunState::Testing, r, 200);
        EXPECT_EQ(line.find(" of ~") != std::string::npos, c.estimate) << line;
    }
}

}  // namespace
}  // namespace morvick::cli
