// A shard's survey looks up the size of its own files only, and a look-up
// that fails is recorded and leaves the file uncounted, as a whole run's
// listing would.

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "tests/fault/scripted_faults.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "worker/shard_filter.h"

namespace morvick::test {
namespace {

struct ShardTree {
    TempTree tree;
    std::set<std::string> all;   // relative paths
    ShardTree() {
        for (int i = 0; i < 60; ++i) {
            const std::string rel = (i % 3 ? "sub/" : "") + std::string("f") + std::to_string(i);
            tree.fileOfSize(rel, 100 + i);
            all.insert(rel);
        }
    }
    std::set<std::string> of(ShardPart part) const {
        std::set<std::string> out;
        for (const std::string& rel : all)
            if (fnv1a64(rel) % part.count == part.index) out.insert(rel);
        return out;
    }
};

// The stat'ed names of the survey, as relative paths.
struct StatLog {
    std::mutex m;
    std::set<std::string> names;
    bool surveyOver = false;
};

TEST(ShardSurvey, StatsOnlyTheShardsFiles) {
    ShardTree t;
    const ShardPart part{1, 3};
    ScriptedFaults faults;
    StatLog log;
    const std::string root = t.tree.root() + "/";
    faults.onStatEntry = [&](const std::string& dir, std::string_view name) {
        std::lock_guard g(log.m);
        if (!log.surveyOver) log.names.insert(dir.substr(root.size()) + std::string(name));
        return 0;
    };
    faults.onPhaseEnded = [&] {
        std::lock_guard g(log.m);
        log.surveyOver = true;
    };
    InstalledFaults installed(faults);
    RunSession run;
    WorkOptions options;
    options.shard = part;
    TWorkThread& w = started(run, t.tree.root(), {"*.*"}, true, options);
    ASSERT_TRUE(runSurvey(w));
    ASSERT_TRUE(runTest(run));
    faults.quiesce();
    const std::set<std::string> mine = t.of(part);
    ASSERT_FALSE(mine.empty());
    {
        std::lock_guard g(log.m);
        // Files of other shards cost no look-up (a d_type listing gives
        // their type); where the file system gives no types they are looked
        // up by the listing itself, which this test cannot tell apart.
        for (const std::string& n : log.names) EXPECT_EQ(mine.count(n), 1u) << n << " is not this shard's";
    }
    const Totals totals = totalsOf(w);
    std::int64_t bytes = 0;
    for (const std::string& rel : mine) bytes += 100 + std::stoi(rel.substr(rel.rfind('f') + 1));
    EXPECT_EQ(totals.totalFiles, static_cast<std::int64_t>(mine.size()));
    EXPECT_EQ(totals.totalSize, bytes);
    EXPECT_EQ(totals.prFiles, totals.totalFiles);
    EXPECT_EQ(totals.prSize, bytes);
    EXPECT_EQ(totals.totalDirs, 1);  // "sub" is listed, though it holds other shards' files too
}

TEST(ShardSurvey, AFailedLookUpOfAShardsFileIsRecordedAndNotCounted) {
    ShardTree t;
    const ShardPart part{0, 2};
    const std::set<std::string> mine = t.of(part);
    ASSERT_GE(mine.size(), 2u);
    const std::string victim = *mine.begin();
    const std::string victimPath = t.tree.path(victim);
    ScriptedFaults faults;
    faults.onStatEntry = [&](const std::string& dir, std::string_view name) {
        return dir + std::string(name) == victimPath ? EIO : 0;
    };
    InstalledFaults installed(faults);
    RunSession run;
    WorkOptions options;
    options.shard = part;
    TWorkThread& w = started(run, t.tree.root(), {"*.*"}, true, options);
    ASSERT_TRUE(runSurvey(w));
    EXPECT_EQ(totalsOf(w).totalFiles, static_cast<std::int64_t>(mine.size()) - 1);
    const std::vector<Failure> failed = w.progress().Failures.keptCopy();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].path, victimPath);
    EXPECT_EQ(failed[0].op, FailedOp::Stat);
    EXPECT_EQ(failed[0].phase, WalkPhase::Survey);
    EXPECT_EQ(failed[0].code, EIO);
}

}  // namespace
}  // namespace morvick::test
