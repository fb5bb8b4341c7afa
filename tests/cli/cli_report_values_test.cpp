// The command line's report, value by value, on a small tree, with the tick
// replaced by one that only the worker moves (tests/support/worker_clock.h):
// every file takes 2,000 ms, its open and its close 1,000 ms each, the test
// 5,000 ms a file and 2,000 ms more, and each figure of the report has one
// right value.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/cli_run.h"
#include "tests/support/temp_tree.h"
#include "tests/support/worker_clock.h"

namespace morvick::test {
namespace {

std::string readAll(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

struct Report {
    int code = -1;
    std::string out, err;
};

Report run(const std::string& dir, bool json) {
    cli::CliOptions o;
    o.directory = dir;
    o.json = json;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Report r;
    {
        WorkerDrivenTick tick;
        r.code = cli::runCli(o, out, err, false);
    }
    r.out = readAll(out);
    r.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

struct ThreeFiles {
    TempTree tree;
    ThreeFiles() {
        tree.fileOfSize("a.bin", 50'000);
        tree.fileOfSize("sub/b.bin", 50'000);
        tree.fileOfSize("sub/c.bin", 50'000);
    }
};

TEST(CliReport, JsonFiguresOfAKnownRun) {
    ThreeFiles t;
    const Report r = run(t.tree.root(), true);
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["total_dirs"], 1);
    EXPECT_EQ(j["total_files"], 3);
    EXPECT_EQ(j["total_bytes"], 150'000);
    EXPECT_EQ(j["processed_dirs"], 1);
    EXPECT_EQ(j["processed_files"], 3);
    EXPECT_EQ(j["processed_bytes"], 150'000);
    EXPECT_EQ(j["survey_ms"], 0);  // the survey reads no tick of the worker's
    EXPECT_EQ(j["elapsed_ms"], 17000);
    EXPECT_EQ(j["average_file_ms"], 5666);
    EXPECT_EQ(j["max_file_ms"], 2000);
    EXPECT_EQ(j["speed_bytes_per_ms"], 8);       // 150,000 bytes over 17,000 ms
    EXPECT_EQ(j["max_speed_bytes_per_ms"], 25);  // 50,000 bytes over 2,000 ms
    EXPECT_EQ(j["partial"], false);
    ASSERT_TRUE(j["file_time_ns"].is_object());
    EXPECT_EQ(j["file_time_ns"]["min"], 2'000'000'000u);
    EXPECT_EQ(j["file_time_ns"]["max"], 2'000'000'000u);
    for (const char* part : {"open_time_ns", "close_time_ns"}) {
        ASSERT_TRUE(j[part].is_object()) << part;
        EXPECT_EQ(j[part]["min"], 1'000'000'000u) << part;
        EXPECT_EQ(j[part]["max"], 1'000'000'000u) << part;
    }
    EXPECT_EQ(j["read_seconds"], 16.0);
    // The method, and the three files (equal times) in the order read.
    EXPECT_EQ(j["method"]["read_size"], 65535);
    EXPECT_EQ(j["method"]["cache"], "buffered");
    ASSERT_EQ(j["slowest"]["by_time"].size(), 3u);
    EXPECT_EQ(j["slowest"]["by_time"][0]["time_ns"], 2'000'000'000u);
    EXPECT_EQ(j["slowest"]["by_time"][0]["bytes_per_second"], 25'000);
    EXPECT_TRUE(j["slowest"]["by_speed"].empty()) << "no file of 64 KiB";
    EXPECT_EQ(j["sparse"]["files"], 0);
    EXPECT_EQ(j["cache"]["looked_files"], 3);
    EXPECT_EQ(j["cache"]["sampled"], false);  // from the worker's start of the test to its end
    EXPECT_EQ(j["failures"], 0);
    EXPECT_TRUE(j["failed"].empty());
}

TEST(CliReport, TextFiguresOfAKnownRun) {
    ThreeFiles t;
    const Report r = run(t.tree.root(), false);
    ASSERT_EQ(r.code, 0) << r.err;
    auto line = [&](const std::string& head) {
        const auto at = r.out.find("\n" + head);
        return at == std::string::npos ? std::string() : r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    };
    // Dirs, files, bytes, and the time (whole estimate; elapsed).
    EXPECT_EQ(line("Total:"), "Total:                   1             3             150.000   00:00:17.00");
    EXPECT_EQ(line("Processed:"), "Processed:               1             3             150.000   00:00:17.00");
    // Average, max and last file time; the speeds in bytes per ms.
    EXPECT_EQ(line("Time:"), "Time:              00:00:05.66     00:00:02.00     00:00:02.00");
    EXPECT_EQ(line("Speed (Kb/s):"), "Speed (Kb/s):                8              25              25");
    EXPECT_EQ(line("Open/close:"), "Open/close:     p50 1.0 s/1.0 s, p99 1.0 s/1.0 s, max 1.0 s/1.0 s");
    EXPECT_EQ(r.out.find("Failed:"), std::string::npos);
    // The summary ends the report: the speed, files a second and the file
    // time, in the one form of the lines under the table.
    // 150,000 bytes over 17 s; 3 files over the test's 17 s; each file 2 s.
    const std::size_t summary = r.out.rfind("\nSummary:");
    ASSERT_NE(summary, std::string::npos) << r.out;
    const std::string lines = "Summary:        0.009 MB/s, 0.2 files/s, file time p50 2.0 s, p99 2.0 s\n"
                              "                no failures\n";
    EXPECT_EQ(r.out.substr(summary + 1, lines.size()), lines);
    // Then at most the one warning (a tree just written is in the cache).
    const std::string rest = r.out.substr(summary + 1 + lines.size());
    EXPECT_TRUE(rest.empty() || (rest.rfind("Warning:        ", 0) == 0 && rest.find('\n') == rest.size() - 1))
        << rest;
}

}  // namespace
}  // namespace morvick::test
