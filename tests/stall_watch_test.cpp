// The stall watch against a made-up record and ticks: when it says that no
// answer came, what it names, what it keeps, and when a pause counts.

#include <gtest/gtest.h>

#include "display/stall_watch.h"
#include "worker/progress_record.h"

namespace morvick {
namespace {

struct Watched {
    ProgressRecord record;
    StallWatch watch;
    std::int64_t tick = 1000;
    // One refresh `ms` after the previous one, with `answers` more answers.
    void after(std::int64_t ms, RunState state, int answers = 0, const std::string& dir = "/m/d/",
               const std::string& file = "f.bin") {
        tick += ms;
        for (int i = 0; i < answers; ++i) ProgressRecord::bump(record.Answers);
        watch.observe(state, record, dir, file, tick);
    }
};

TEST(StallWatch, SaysSoOnceNoAnswerCameForFiveSecondsAndKeepsTheStall) {
    Watched w;
    w.record.SurveyDone = true;
    w.after(0, RunState::Testing, 1);
    // Answers that keep coming, however slowly, are no stall.
    for (int i = 0; i < 10; ++i) {
        w.after(4900, RunState::Testing, 1);
        EXPECT_EQ(w.watch.text(), "");
    }
    w.after(4999, RunState::Testing);
    EXPECT_FALSE(w.watch.stalledMs());
    w.after(1, RunState::Testing);
    EXPECT_EQ(w.watch.text(), "No answer for 5 s");
    EXPECT_EQ(w.watch.path(), "/m/d/f.bin");
    w.after(7000, RunState::Testing, 0, "/m/d/", "f.bin");
    EXPECT_EQ(w.watch.text(), "No answer for 12 s");
    EXPECT_EQ(w.watch.count(), 1);  // the one under way counts

    w.after(50, RunState::Testing, 1, "/m/d/", "g.bin");
    EXPECT_EQ(w.watch.text(), "");
    EXPECT_EQ(w.watch.path(), "");
    ASSERT_EQ(w.watch.kept().size(), 1u);
    EXPECT_EQ(w.watch.kept()[0].path, "/m/d/f.bin");
    EXPECT_EQ(w.watch.kept()[0].operation, "read");
    EXPECT_EQ(w.watch.kept()[0].ms, 12050);
}

TEST(StallWatch, TheSurveyWaitsOnTheDirectoryItLists) {
    Watched w;
    w.after(0, RunState::Calculating, 1);
    w.after(6000, RunState::Calculating, 0, "/m/big/", "last-listed.txt");
    EXPECT_EQ(w.watch.path(), "/m/big/");
    ASSERT_EQ(w.watch.kept().size(), 1u);
    EXPECT_EQ(w.watch.kept()[0].operation, "list");
}

TEST(StallWatch, TimeTheUserTakesIsNoStall) {
    Watched w;
    w.record.SurveyDone = true;
    w.after(0, RunState::ReadyToTest);
    w.after(60000, RunState::ReadyToTest);
    w.after(50, RunState::Testing);
    EXPECT_EQ(w.watch.text(), "");
    // A pause that the worker reached: halted, it asks nothing.
    w.record.AtHalt = true;
    w.after(50, RunState::Paused);
    EXPECT_FALSE(w.watch.pauseWaits());
    w.after(60000, RunState::Paused);
    EXPECT_EQ(w.watch.text(), "");
    w.record.AtHalt = false;
    w.after(50, RunState::Testing);
    w.after(4000, RunState::Testing);
    EXPECT_EQ(w.watch.text(), "");
    EXPECT_EQ(w.watch.count(), 0);
}

TEST(StallWatch, APauseTheWorkerHasNotReachedWaitsForTheShare) {
    Watched w;
    w.record.SurveyDone = true;
    w.after(0, RunState::Testing, 1);
    w.after(3000, RunState::Testing);
    // Paused inside a read that has not returned: the wait goes on counting.
    w.after(50, RunState::Paused);
    EXPECT_FALSE(w.watch.pauseWaits());  // the moment a worker takes to reach it
    w.after(StallWatch::kPauseGraceMs, RunState::Paused);
    EXPECT_TRUE(w.watch.pauseWaits());
    w.after(3000 - StallWatch::kPauseGraceMs, RunState::Paused);
    EXPECT_EQ(w.watch.text(), "No answer for 6 s");
    // The read returns and the worker halts.
    w.record.AtHalt = true;
    w.after(50, RunState::Paused, 1);
    EXPECT_FALSE(w.watch.pauseWaits());
    EXPECT_EQ(w.watch.text(), "");
    EXPECT_EQ(w.watch.count(), 1);
}

TEST(StallWatch, KeepsTheFirstHundredAndCountsEvery) {
    Watched w;
    w.record.SurveyDone = true;
    w.after(0, RunState::Testing, 1);
    for (int i = 0; i < 130; ++i) {
        w.after(5000, RunState::Testing, 0, "/m/", "f" + std::to_string(i));
        w.after(50, RunState::Testing, 1);
    }
    EXPECT_EQ(w.watch.count(), 130);
    ASSERT_EQ(w.watch.kept().size(), StallWatch::kKept);
    EXPECT_EQ(w.watch.kept()[99].path, "/m/f99");
    w.watch.clear();
    EXPECT_EQ(w.watch.count(), 0);
}

}  // namespace
}  // namespace morvick
