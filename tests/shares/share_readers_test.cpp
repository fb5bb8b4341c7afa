// morvick-cli with several readers (--threads N) on a local tree and on
// shares with latency: the totals are those of one reader, every file is
// read exactly once, and a share that dies under sixteen readers gives every
// failure named, exit 1, and no hang.

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <signal.h>

#include "tests/shares/share_tests_common.h"
#include "text/csv.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

enum class Place { Local, SshDelayed, Smb, FaultDelayed };

std::string placeName(Place p) {
    switch (p) {
        case Place::Local: return "Local";
        case Place::SshDelayed: return "SshfsDelayed";
        case Place::Smb: return "Smbnetfs";
        case Place::FaultDelayed: return "FaultFsDelayed";
    }
    return "?";
}

void PrintTo(Place p, std::ostream* os) { *os << placeName(p); }

// The tree's root where the program reads it, and the share that serves it
// (none for a local tree).
struct Served {
    std::unique_ptr<Share> share;
    std::string root;
    std::string unavailable;
};

// faultDelayUs: what every call of the FaultFs place waits, on many threads.
Served serve(Place p, const std::string& source, const std::string& scratch, int faultDelayUs = 500) {
    Served s;
    switch (p) {
        case Place::Local: s.root = source; return s;
        case Place::SshDelayed: s.share = startShare(ShareKind::SshDelayed, source, scratch); break;
        case Place::Smb: s.share = startShare(ShareKind::Smb, source, scratch); break;
        case Place::FaultDelayed:
            s.share = std::make_unique<FaultFs>(source, scratch, std::vector<std::string>{},
                                                std::vector<std::string>{"--delay-us", std::to_string(faultDelayUs)});
            break;
    }
    s.unavailable = s.share->unavailable();
    s.root = s.share->root();
    return s;
}

// A few hundred files in a tree that is both wide and deep, with the sizes
// that a read gets wrong (none, a read's worth and one more) spread through
// it, hidden names and directories with nothing in them.
void buildReadersTree(TempTree& t) {
    buildCountsTree(t);
    for (int d = 0; d < 16; ++d) {
        const std::string dir = "w" + std::to_string(d % 4) + "/d" + std::to_string(d);
        for (int f = 0; f < 16; ++f) {
            const std::int64_t sizes[] = {0, 1, 4096, 65535, 65536, 70000};
            t.fileOfSize(dir + "/f" + std::to_string(f) + ".dat", sizes[(d + f) % 6] + d * 31 + f);
        }
        t.dir(dir + "/empty");
    }
    std::string deep = "deep";
    for (int level = 0; level < 12; ++level, deep += "/l" + std::to_string(level))
        t.fileOfSize(deep + "/x.bin", 100 + level);
}

// Relative paths ("a/b.txt") of every regular file, with their sizes.
std::map<std::string, std::int64_t> filesOf(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::int64_t> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).generic_string()] = static_cast<std::int64_t>(e.file_size());
    return files;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The --files log's rows by column name; header checked.
struct FileRows {
    std::vector<std::map<std::string, std::string>> rows;
};

FileRows readFileLog(const std::string& path) {
    FileRows out;
    const auto parsed = parseCsv(contents(path));
    if (!parsed || parsed->empty()) {
        ADD_FAILURE() << "the --files log is not CSV or has no header: " << path;
        return out;
    }
    const std::vector<std::string>& header = parsed->front();
    for (const char* col : {"path", "size", "bytes_read", "error"})
        if (std::find(header.begin(), header.end(), col) == header.end())
            ADD_FAILURE() << "no column " << col << " in the --files log";
    for (std::size_t i = 1; i < parsed->size(); ++i) {
        const auto& r = (*parsed)[i];
        if (r.size() != header.size()) {
            ADD_FAILURE() << "row " << i << " has " << r.size() << " fields, the header " << header.size();
            continue;
        }
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < header.size(); ++c) row[header[c]] = r[c];
        out.rows.push_back(std::move(row));
    }
    return out;
}

// The path relative to the served root, or empty when the row's path is not
// under it.
std::string relativeTo(const std::string& root, const std::string& path) {
    return path.rfind(root + "/", 0) == 0 ? path.substr(root.size() + 1) : std::string();
}

struct Totals {
    std::int64_t dirs = -1, files = -1, bytes = -1, failures = -1, prDirs = -1, prFiles = -1, prBytes = -1;
    bool operator==(const Totals&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Totals& t) {
    return os << "dirs " << t.dirs << ", files " << t.files << ", bytes " << t.bytes << ", failures " << t.failures
              << "; processed dirs " << t.prDirs << ", files " << t.prFiles << ", bytes " << t.prBytes;
}

Totals totalsOf(const nlohmann::json& j) {
    Totals t;
    t.dirs = j.value("total_dirs", std::int64_t{-1});
    t.files = j.value("total_files", std::int64_t{-1});
    t.bytes = j.value("total_bytes", std::int64_t{-1});
    t.failures = j.value("failures", std::int64_t{-1});
    t.prDirs = j.value("processed_dirs", std::int64_t{-1});
    t.prFiles = j.value("processed_files", std::int64_t{-1});
    t.prBytes = j.value("processed_bytes", std::int64_t{-1});
    return t;
}

// The failures that stderr tells of: one line each, and those that came
// too fast to be shown, counted in a line of their own.
std::int64_t failuresOnStderr(const std::string& err) {
    std::int64_t n = 0;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("morvick-cli: cannot ", 0) == 0) ++n;
        else if (const std::size_t more = line.find(" more failures not shown"); more != std::string::npos) {
            std::string digits;
            for (char c : line.substr(0, more))
                if (c >= '0' && c <= '9') digits += c;
            n += digits.empty() ? 0 : std::stoll(digits);
        }
    }
    return n;
}

// ---- The totals, and every file once, at 1, 2, 8 and 64 readers.

class ReadersTotals : public ::testing::TestWithParam<Place> {};

TEST_P(ReadersTotals, EqualAtEveryReaderCountAndEveryFileReadOnce) {
    TempTree source, scratch, logs;
    buildReadersTree(source);
    const TreeCounts counts = countTree(source.root());
    const std::map<std::string, std::int64_t> want = filesOf(source.root());
    const Served served = serve(GetParam(), source.root(), scratch.root());
    if (!served.unavailable.empty()) GTEST_SKIP() << served.unavailable;
    const Totals exact{counts.dirs, counts.files, counts.bytes, 0, counts.dirs, counts.files, counts.bytes};

    for (const int n : {1, 2, 8, 64}) {
        SCOPED_TRACE("--threads " + std::to_string(n));
        const std::string log = logs.path("files-" + std::to_string(n) + ".csv");
        const ChildOutcome r =
            runChild({MORVICK_CLI_PATH, "--json", "--quiet", "--threads", std::to_string(n), "--files", log, served.root},
                     180s);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const nlohmann::json j = parseJson(r.out);
        EXPECT_EQ(totalsOf(j), exact);
        EXPECT_EQ(j["threads"], n);
        ASSERT_TRUE(j["per_thread"].is_array());
        EXPECT_EQ(j["per_thread"].size(), static_cast<std::size_t>(n));

        // Every file once, whole, with no error; no path twice, none missing,
        // none that is not in the tree.
        std::map<std::string, int> seen;
        for (const auto& row : readFileLog(log).rows) {
            const std::string rel = relativeTo(served.root, row.at("path"));
            ASSERT_FALSE(rel.empty()) << row.at("path") << " is not under " << served.root;
            ++seen[rel];
            const auto it = want.find(rel);
            if (it == want.end()) {
                ADD_FAILURE() << rel << " is not a file of the tree";
                continue;
            }
            EXPECT_EQ(row.at("size"), std::to_string(it->second)) << rel;
            EXPECT_EQ(row.at("bytes_read"), std::to_string(it->second)) << rel;
            EXPECT_EQ(row.at("error"), "") << rel;
            if (row.count("reader")) {
                const int reader = std::atoi(row.at("reader").c_str());
                EXPECT_TRUE(reader >= 0 && reader < n && row.at("reader") == std::to_string(reader))
                    << rel << ": reader " << row.at("reader");
            }
        }
        for (const auto& [rel, times] : seen) EXPECT_EQ(times, 1) << rel << " read " << times << " times";
        for (const auto& [rel, size] : want) EXPECT_TRUE(seen.count(rel)) << rel << " was not read";
    }
}

INSTANTIATE_TEST_SUITE_P(Places, ReadersTotals,
                         ::testing::Values(Place::Local, Place::SshDelayed, Place::Smb, Place::FaultDelayed),
                         [](const auto& info) { return placeName(info.param); });

// ---- Work dealt in files: a flat directory, one slow file, a wide listing.

// A directory of `n` files, and nothing else.
std::set<std::string> buildFlat(TempTree& t, const std::string& dir, int n, std::int64_t size) {
    std::set<std::string> rel;
    for (int i = 0; i < n; ++i) {
        const std::string name = dir + "/f" + std::to_string(i) + ".dat";
        t.fileOfSize(name, size + i % 7);
        rel.insert(name);
    }
    return rel;
}

// A flat directory on a share whose every call is late: sixteen readers all
// take its files, and each file is read once.
TEST(ReadersFlat, SixteenReadersShareOneDirectorysFiles) {
    TempTree source, scratch, logs;
    constexpr int kFiles = 320;
    const std::set<std::string> want = buildFlat(source, "flat", kFiles, 20000);
    const Served served = serve(Place::FaultDelayed, source.root(), scratch.root(), 1000);
    if (!served.unavailable.empty()) GTEST_SKIP() << served.unavailable;
    const std::string log = logs.path("files.csv");
    const ChildOutcome r =
        runChild({MORVICK_CLI_PATH, "--json", "--quiet", "--threads", "16", "--files", log, served.root}, 180s);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parseJson(r.out);
    EXPECT_EQ(j.value("processed_files", -1), kFiles);
    std::map<std::string, int> seen;
    std::set<int> readers;
    for (const auto& row : readFileLog(log).rows) {
        ++seen[relativeTo(served.root, row.at("path"))];
        EXPECT_EQ(row.at("error"), "") << row.at("path");
        if (row.count("reader")) readers.insert(std::atoi(row.at("reader").c_str()));
    }
    for (const std::string& rel : want) EXPECT_EQ(seen[rel], 1) << rel;
    EXPECT_EQ(seen.size(), want.size());
    EXPECT_GE(readers.size(), 12u) << "only " << readers.size() << " of 16 readers read a file of the flat directory";
    // Each reader's row in the report agrees.
    int busy = 0;
    for (const nlohmann::json& t : j.value("per_thread", nlohmann::json::array())) busy += t.value("files", 0) > 0;
    EXPECT_GE(busy, 12) << j["per_thread"].dump();
}

// One file whose open takes seconds, beside eight directories of files: the
// other readers read the rest of the tree while that open waits, so the
// timeline's bytes grow during it, and every other file is done before it.
TEST(ReadersFlat, OneSlowFileHoldsOnlyItsOwnReader) {
    TempTree source, scratch, logs;
    constexpr std::int64_t kSlowMs = 6000;
    source.fileOfSize("slow.bin", 1000);
    int others = 0;
    std::int64_t otherBytes = 0;
    for (int d = 0; d < 8; ++d)
        for (int f = 0; f < 10; ++f, ++others, otherBytes += 100000)
            source.fileOfSize("d" + std::to_string(d) + "/f" + std::to_string(f) + ".bin", 100000);
    FaultFs fs(source.root(), scratch.root(),
               {"op=open,path=/slow.bin,delay=" + std::to_string(kSlowMs)}, {"--delay-us", "200"});
    if (!fs.unavailable().empty()) GTEST_SKIP() << fs.unavailable();
    const std::string timeline = logs.path("timeline.csv");
    const ChildOutcome r = runChild(
        {MORVICK_CLI_PATH, "--json", "--quiet", "--threads", "8", "--timeline", timeline, fs.root()}, 180s);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json j = parseJson(r.out);
    EXPECT_EQ(j.value("processed_files", -1), others + 1);
    EXPECT_GE(j.value("elapsed_ms", std::int64_t{0}), kSlowMs - 500) << "the slow open did not hold its file";
    const auto rows = parseCsv(contents(timeline));
    ASSERT_TRUE(rows && rows->size() > 2);
    // The first row at which every other file was done: well before the slow
    // open could have returned (a second of margin under its delay), with
    // bytes grown from the rows before.
    std::int64_t doneAt = -1, firstBytes = -1;
    for (std::size_t i = 1; i < rows->size(); ++i) {
        const auto& row = (*rows)[i];
        if (row.size() < 3) continue;
        const std::int64_t ms = std::stoll(row[0]), bytes = std::stoll(row[1]), files = std::stoll(row[2]);
        if (firstBytes < 0) firstBytes = bytes;
        if (files >= others && bytes >= otherBytes) {
            doneAt = ms;
            break;
        }
    }
    EXPECT_GE(doneAt, 0) << "the other files were never all done before the slow one";
    EXPECT_LT(doneAt, kSlowMs - 1000) << "the other readers waited for the slow open";
    EXPECT_LT(firstBytes, otherBytes);
}

// The survey of a flat directory where the listing gives no sizes looks its
// files up on every reader: several times faster at sixteen than at one, with
// the same totals.
TEST(ReadersFlat, TheSurveyOfAFlatDirectorySharesItsLookUps) {
    TempTree source, scratch;
    constexpr int kFiles = 800;
    buildFlat(source, "flat", kFiles, 0);
    const Served served = serve(Place::FaultDelayed, source.root(), scratch.root(), 1000);
    if (!served.unavailable.empty()) GTEST_SKIP() << served.unavailable;
    std::int64_t surveyMs[2] = {0, 0};
    Totals totals[2];
    for (int i = 0; i < 2; ++i) {
        const int n = i == 0 ? 1 : 16;
        const ChildOutcome all = runChild(
            {MORVICK_CLI_PATH, "--json", "--quiet", "--threads", std::to_string(n), served.root}, 180s);
        ASSERT_FALSE(all.timedOut);
        EXPECT_EQ(all.exitCode, 0) << all.err;
        const nlohmann::json j = parseJson(all.out);
        surveyMs[i] = j.value("survey_ms", std::int64_t{-1});
        totals[i] = totalsOf(j);
    }
    EXPECT_EQ(totals[1], totals[0]);
    EXPECT_EQ(totals[0].files, kFiles);
    std::printf("[ info ] survey of %d files: %lld ms at 1 reader, %lld ms at 16\n", kFiles,
                static_cast<long long>(surveyMs[0]), static_cast<long long>(surveyMs[1]));
    EXPECT_GT(surveyMs[0], 3 * surveyMs[1]) << "the look-ups were not shared";
}

// Ctrl-C while a wide directory is still being listed: the report gives the
// files counted so far, at one reader and at sixteen.
class ReadersWideListing : public ::testing::TestWithParam<int> {};

TEST_P(ReadersWideListing, CtrlCReportsTheFilesCountedSoFar) {
    TempTree source, scratch;
    constexpr int kFiles = 20000;
    for (int i = 0; i < kFiles; ++i) source.fileOfSize("wide/entry-" + std::to_string(i), 1);
    // Every step of the listing late: the listing takes far longer than the
    // test waits.
    FaultFs fs(source.root(), scratch.root(), {"op=readdir,path=/wide,delay=100"}, {"--delay-us", "100"});
    if (!fs.unavailable().empty()) GTEST_SKIP() << fs.unavailable();
    ChildProcess cli({MORVICK_CLI_PATH, "--json", "--threads", std::to_string(GetParam()), fs.root()});
    ASSERT_TRUE(waitForOpen(cli.pid(), fs.root() + "/wide", "", 20000)) << cli.err();
    cli.waitForOut("never printed", 1500ms);
    cli.signal(SIGINT);
    const ChildOutcome r = cli.finish(60s);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 130) << r.err;
    const nlohmann::json j = parseJson(r.out);
    EXPECT_EQ(j.value("partial", false), true);
    const std::int64_t counted = j.value("total_files", std::int64_t{-1});
    EXPECT_GT(counted, 0) << "nothing counted of the listing so far";
    EXPECT_LT(counted, kFiles) << "the listing was over before Ctrl-C: the test proves nothing";
    EXPECT_EQ(j.value("total_bytes", std::int64_t{-1}), counted);
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadersWideListing, ::testing::Values(1, 16),
                         [](const auto& info) { return std::to_string(info.param); });

// ---- A share that dies under sixteen readers.

struct KillCase {
    const char* name;
    Place place;
    // Kills the share's server side: sshd behind the proxy, or the FUSE daemon.
    void (*kill)(Share&);
    friend void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }
};

class ReadersShareKilled : public ::testing::TestWithParam<KillCase> {};

TEST_P(ReadersShareKilled, EveryFailureNamedExitOneNoHang) {
    const KillCase& c = GetParam();
    TempTree source, scratch, logs;
    // 200 files of 4 MiB with no blocks in 4 directories: the survey is
    // quick, the reads are not.
    constexpr int kFiles = 200;
    for (int i = 0; i < kFiles; ++i)
        source.sparseFile("d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".bin", std::int64_t{4} << 20);
    // Slow enough that the kill comes while most files are still to be read.
    Served served = serve(c.place, source.root(), scratch.root(), 2000);
    if (!served.unavailable.empty()) GTEST_SKIP() << served.unavailable;

    const std::string log = logs.path("files.csv");
    ChildProcess cli({MORVICK_CLI_PATH, "--json", "--quiet", "--threads", "16", "--files", log, served.root});
    // The read test has a file open.
    ASSERT_TRUE(waitForOpen(cli.pid(), served.root + "/d", ".bin", 60000)) << cli.err();
    c.kill(*served.share);
    // No hang: every reader gives up on the dead share in bounded time.
    const ChildOutcome r = cli.finish(90s);
    ASSERT_FALSE(r.timedOut) << "still running 90 s after the share died";
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const nlohmann::json j = parseJson(r.out);
    ASSERT_EQ(j.value("total_files", 0), kFiles);
    ASSERT_LT(j.value("processed_bytes", std::int64_t{0}), std::int64_t{kFiles} * (4 << 20))
        << "the reads were over before the kill";

    // Every failure counted, kept, and named on stderr with its path.
    const std::int64_t failures = j.value("failures", std::int64_t{0});
    ASSERT_GT(failures, 0);
    const nlohmann::json failed = j.value("failed", nlohmann::json::array());
    ASSERT_FALSE(failed.empty()) << j.dump(2);
    EXPECT_EQ(static_cast<std::int64_t>(failed.size()), std::min<std::int64_t>(failures, 1000));
    EXPECT_EQ(failuresOnStderr(r.err), failures) << r.err;
    for (const nlohmann::json& f : failed) {
        EXPECT_FALSE(f.value("error", "").empty()) << f.dump();
        EXPECT_NE(r.err.find("'" + f.value("path", "?") + "'"), std::string::npos) << f.dump();
    }

    // Each file once in the log: whole, or with its failure; a failed file
    // is among the failures reported.
    std::set<std::string> failedPaths;
    for (const nlohmann::json& f : failed) failedPaths.insert(f.value("path", ""));
    std::map<std::string, int> seen;
    int withError = 0;
    for (const auto& row : readFileLog(log).rows) {
        ++seen[row.at("path")];
        if (row.at("error").empty()) {
            EXPECT_EQ(row.at("bytes_read"), row.at("size")) << row.at("path") << " came up short with no error";
        } else {
            ++withError;
            if (failures <= 1000) {
                EXPECT_TRUE(failedPaths.count(row.at("path"))) << row.at("path") << ": " << row.at("error");
            }
        }
    }
    EXPECT_GT(withError, 0);
    std::printf("[ info ] %s: %lld failures, %d of %zu files logged with an error\n", c.name,
                static_cast<long long>(failures), withError, seen.size());
    for (const auto& [path, times] : seen) EXPECT_EQ(times, 1) << path;
    EXPECT_EQ(j.value("processed_files", -1), static_cast<int>(seen.size())) << "a file done has no row, or a row no file";
}

INSTANTIATE_TEST_SUITE_P(
    Shares, ReadersShareKilled,
    ::testing::Values(KillCase{"SshdBehindTheProxy", Place::SshDelayed,
                               [](Share& s) { static_cast<SshShare&>(s).killServer(); }},
                      KillCase{"FaultFsDaemon", Place::FaultDelayed, [](Share& s) { killTree(s.fuseDaemon()); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvick::test
