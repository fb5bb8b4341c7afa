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

}  // namespace
}  // namespace morvick::cli
