// The Windows side of listing and reading: the no-sharing open, attribute
// bits, "\" paths at the length limit, names outside any 8-bit code page,
// sizes above 4 GiB, directory identity, and the small services beside them.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "platform/directory_reader.h"
#include "platform/file_access.h"
#include "platform/path_text.h"
#include "platform/terminal.h"
#include "platform/tick.h"
#include "platform/windows/wide_text.h"
#include "tests/support/run_helpers.h"
#include "tests/support/temp_tree.h"
#include "worker/work_thread.h"

namespace morvick {
namespace {

using platform::windows::toWide;

// Another program's handle on a file, closed when the holder goes.
class Holder {
public:
    // Opens an existing file with the given access and share mode on behalf of some other program;
    // a failed open leaves INVALID_HANDLE_VALUE, which ok() reports as false.
    Holder(const std::string& path, DWORD access, DWORD share)
        : h_(::CreateFileW(toWide(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~Holder() { close(); }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    // Resetting the handle after closing it lets a test close early and still have the destructor
    // run without closing the same handle twice.
    void close() {
        if (ok()) ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

// Takes the directory by value and gives it back with its trailing separator, the form
// DirectoryReader is handed throughout these tests.
std::string withSeparator(std::string dir) {
    platform::ensureTrailingSeparator(dir);
    return dir;
}

// Keys entries by name and drops "." and ".."; emplace keeps the first entry if a name comes
// twice. A directory that cannot be opened yields an empty map, as the missing-directory check
// further down relies on.
std::map<std::string, platform::DirEntry> listAll(const std::string& dir, const char* mask = "*") {
    std::map<std::string, platform::DirEntry> out;
    platform::DirectoryReader reader(withSeparator(dir));
    for (const platform::DirEntry& e : reader.list(mask))
        if (e.name != "." && e.name != "..") out.emplace(std::string(e.name), e);
    return out;
}

// ---- The no-sharing open

TEST(WindowsNoSharing, AFileOpenElsewhereCannotBeOpenedWhateverItShares) {
    struct HolderKind {
        const char* what;
        DWORD access;
        DWORD share;
    };
    // Two readers and two writers, each with a different share mode. The widest modes matter most:
    // even a holder that shares everything must lock out our open.
    const HolderKind holders[] = {
        {"reader sharing nothing", GENERIC_READ, 0},
        {"reader sharing everything", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {"writer sharing reads", GENERIC_WRITE, FILE_SHARE_READ},
        {"writer sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    test::TempTree tree;
    const std::string path = tree.file("held.bin", "content");
    // For each holder, our open must fail with a sharing violation while the holder is open, then
    // succeed once it closes. This shows the failure comes from the other handle and not from
    // anything left behind.
    for (const HolderKind& k : holders) {
        SCOPED_TRACE(k.what);
        Holder holder(path, k.access, k.share);
        ASSERT_TRUE(holder.ok());
        int error = 0;
        EXPECT_EQ(platform::openForReading(path, &error), platform::kNoFile);
        EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
        holder.close();
        const platform::FileHandle f = platform::openForReading(path, &error);
        EXPECT_NE(f, platform::kNoFile) << "the file stays locked after its holder closed it";
        platform::closeFile(f);
    }
}

// The converse: while our handle is open, even a reader asking to share everything is refused.
TEST(WindowsNoSharing, OurOpenLetsNobodyElseIn) {
    test::TempTree tree;
    const std::string path = tree.file("ours.bin", "content");
    const platform::FileHandle f = platform::openForReading(path);
    ASSERT_NE(f, platform::kNoFile);
    Holder reader(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    platform::closeFile(f);
}

// A held file reads as zero bytes, yet counts as processed and is timed.
TEST(WindowsNoSharing, AHeldFileCountsAsReadWithZeroBytes) {
    test::TempTree tree;
    const std::string held = tree.fileOfSize("held.bin", 70'000);
    // This writer shares reading and writing but still conflicts with our no-sharing open. The
    // listing still reports the file's 70,000 bytes, so the total size counts them while the
    // processed size stays 0.
    Holder holder(held, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.ok());

    RunSession run;
    TWorkThread& w = test::started(run, tree.root(), {"*.*"}, false);
    ASSERT_TRUE(test::runSurvey(w));
    ASSERT_TRUE(test::runTest(run));
    const test::Totals t = test::totalsOf(w);
    EXPECT_EQ(t.totalFiles, 1);
    EXPECT_EQ(t.totalSize, 70'000);
    EXPECT_EQ(t.prFiles, 1);
    EXPECT_EQ(t.prSize, 0);
    // Nothing was read into the current-read counter, yet one file time was recorded and its start
    // and end marks are set in order.
    EXPECT_EQ(w.progress().CurRead.load(), 0);
    EXPECT_EQ(w.fileTimes().count(), 1u);
    EXPECT_NE(w.progress().LastStart(), 0u);
    EXPECT_GE(w.progress().LastEnd(), w.progress().LastStart());
}

// ---- Reading through _lread

TEST(WindowsReads, SizesAroundTheReadSizeAreReadWhole) {
    // 65,535 is the read size, as the next test shows. These sizes cover empty, one byte, both
    // sides of one read, an exact double, and a double plus a remainder, so a short or repeated
    // read would change the processed sum.
    const std::int64_t sizes[] = {0, 1, 65'534, 65'535, 65'536, 2 * 65'535, 2 * 65'535 + 7};
    test::TempTree tree;
    std::int64_t sum = 0;
    for (std::int64_t s : sizes) {
        tree.fileOfSize("f" + std::to_string(s) + ".bin", s);
        sum += s;
    }
    const test::Totals t = test::runWhole(tree.root(), {"*.bin"}, false);
    EXPECT_EQ(t.totalSize, sum);
    EXPECT_EQ(t.prSize, sum);
    EXPECT_EQ(t.prFiles, static_cast<std::int64_t>(std::size(sizes)));
}

TEST(WindowsReads, ReadReturnsCountsThenZeroAndFailsOnNoFile) {
    test::TempTree tree;
    // A 65,536-byte file fills one 65,535-byte read and leaves 1 byte for the second. The third
    // read returns 0 at end of file, and a read on kNoFile returns -1.
    const std::string path = tree.fileOfSize("two.bin", 65'535 + 1);
    const platform::FileHandle f = platform::openForReading(path);
    ASSERT_NE(f, platform::kNoFile);
    std::string buffer(65'536, '\0');
    EXPECT_EQ(platform::readFile(f, buffer.data(), 65'535), 65'535);
    EXPECT_EQ(platform::readFile(f, buffer.data(), 65'535), 1);
    EXPECT_EQ(buffer[0], 'p');  // byte 65,535 of the pattern: 65,535 % 26 == 15
    EXPECT_EQ(platform::readFile(f, buffer.data(), 65'535), 0);
    platform::closeFile(f);
    EXPECT_EQ(platform::readFile(platform::kNoFile, buffer.data(), 10), -1);
}

TEST(WindowsReads, ADirectoryOrAMissingFileDoesNotOpen) {
    test::TempTree tree;
    tree.dir("sub");
    int error = 0;
    // Opening a directory as a file fails with some nonzero error. A missing file must give
    // exactly ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(platform::openForReading(tree.path("sub"), &error), platform::kNoFile);
    EXPECT_NE(error, 0);
    EXPECT_EQ(platform::openForReading(tree.path("missing.bin"), &error), platform::kNoFile);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
}

// ---- Attribute bits

void setAttributes(const std::string& path, DWORD attributes) {
    // If the file system does not keep the bits, the test is skipped. GTEST_SKIP here only returns
    // from this helper, so the caller must check IsSkipped itself.
    ASSERT_TRUE(::SetFileAttributesW(toWide(path).c_str(), attributes)) << path;
    if ((::GetFileAttributesW(toWide(path).c_str()) & attributes) != attributes)
        GTEST_SKIP() << "this file system keeps no hidden or system bits";
}

TEST(WindowsAttributes, HiddenSystemAndReadOnlyFilesAndFoldersAreReadLikeAnyOther) {
    test::TempTree tree;
    tree.fileOfSize("plain.bin", 10);
    const std::string hidden = tree.fileOfSize("hidden.bin", 100);
    const std::string system = tree.fileOfSize("system.bin", 1'000);
    const std::string all = tree.fileOfSize("all.bin", 10'000);
    const std::string folder = tree.dir("secret");
    tree.fileOfSize("secret\\inside.bin", 100'000);
    ASSERT_NO_FATAL_FAILURE(setAttributes(hidden, FILE_ATTRIBUTE_HIDDEN));
    ASSERT_NO_FATAL_FAILURE(setAttributes(system, FILE_ATTRIBUTE_SYSTEM));
    ASSERT_NO_FATAL_FAILURE(
        setAttributes(all, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    ASSERT_NO_FATAL_FAILURE(setAttributes(folder, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // Without this check the test would go on after a skip inside setAttributes.
    if (IsSkipped()) return;

    const auto entries = listAll(tree.root());
    ASSERT_EQ(entries.count("hidden.bin"), 1u);
    EXPECT_TRUE(entries.at("hidden.bin").attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(entries.at("all.bin").attributes & FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(entries.at("all.bin").attributes & platform::kAttrDirectory, 0u);
    EXPECT_TRUE(entries.at("secret").attributes & platform::kAttrDirectory);

    const test::Totals t = test::runWhole(tree.root(), {"*.*"}, true);
    // Five files (plain, hidden, system, all, inside) and one folder: 10 + 100 + 1,000 + 10,000 +
    // 100,000 = 111,110 bytes, both found and processed. The attribute bits therefore hide nothing
    // from the walk.
    EXPECT_EQ(t, (test::Totals{5, 1, 111'110, 5, 1, 111'110}));
}

// ---- The 250-byte rule, with "\" paths

// A directory whose text (final "\" included) is exactly `bytes` long, made
// of repetitions of `unit` and padded with "x".
std::string directoryOfLength(test::TempTree& tree, std::size_t bytes, const std::string& unit) {
    // For example, with a 40-byte root and bytes 247, fixed is 42. A two-byte unit grows the name
    // to 204 bytes, because 204 + 2 + 42 exceeds 247. One "x" then pads it to 205, giving 40 + 1 +
    // 205 + 1 = 247.
    const std::size_t fixed = tree.root().size() + 2;  // the "\" before and after the name
    // This leaves room for at least some name, so the loops below can reach the exact length.
    EXPECT_GT(bytes, fixed + 8);
    std::string name;
    while (name.size() + unit.size() + fixed <= bytes) name += unit;
    while (name.size() + fixed < bytes) name += "x";
    std::string dir = tree.dir(name) + "\\";
    EXPECT_EQ(dir.size(), bytes);
    return dir;
}

TEST(WindowsPathLimit, TwoHundredFiftyBytesAreAcceptedAndOneMoreStopsTheRun) {
    struct LimitCase {
        const char* what;
        std::string unit;
        std::size_t patternBytes;
        bool accepted;
    };
    const LimitCase cases[] = {
        {"ASCII, 250", "a", 250, true},
        {"ASCII, 251", "a", 251, false},
        // Two bytes a letter: far below 250 characters, above 250 bytes.
        {"Cyrillic, 251 bytes", "\xD0\xB4", 251, false},
        {"Cyrillic, 250 bytes", "\xD0\xB4", 250, true},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        const std::string mask = "*.*";
        // The directory text plus the mask "*.*" makes the pattern exactly patternBytes long. The
        // Cyrillic cases show the limit counts UTF-8 bytes, not characters.
        const std::string dir = directoryOfLength(tree, c.patternBytes - mask.size(), c.unit);
        // Strips the root and its separator to get the path relative to the tree. The directory
        // already ends in "\", so the file name is appended directly.
        tree.fileOfSize(dir.substr(tree.root().size() + 1) + "file.bin", 42);

        RunSession run;
        TWorkThread& w = test::started(run, dir, {mask}, false);
        const bool surveyed = test::runSurvey(w);
        EXPECT_EQ(surveyed, c.accepted);
        EXPECT_EQ(w.progress().failed(), !c.accepted);
        // A refused survey must fail the run with this exact text; the test phase is then skipped
        // for that case.
        if (!c.accepted) {
            EXPECT_EQ(w.progress().error(), "Path above 250 characters");
            continue;
        }
        ASSERT_TRUE(test::runTest(run));
        EXPECT_EQ(test::totalsOf(w), (test::Totals{1, 0, 42, 1, 0, 42}));
    }
}

// Below the limit's reach (no mask, so nothing is measured) the walk goes
// deeper than MAX_PATH, and still lists every level.
TEST(WindowsPathLimit, FoldersDeeperThanMaxPathAreStillListed) {
    test::TempTree tree;
    std::string rel;
    const int levels = 6;
    // Six 60-character levels joined by five separators make 365 bytes of relative path, so the
    // deepest directory's text passes MAX_PATH whatever the root.
    for (int i = 0; i < levels; ++i) rel += (i ? "\\" : "") + std::string(60, static_cast<char>('a' + i));
    const std::string deepest = tree.dir(rel);
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(MAX_PATH));
    // An empty mask list with recursion on. Every level counts as a directory both found and
    // processed.
    const test::Totals t = test::runWhole(tree.root(), {}, true);
    EXPECT_EQ(t.totalDirs, levels);
    EXPECT_EQ(t.prDirs, levels);
}

// ---- Names that no 8-bit code page holds

TEST(WindowsWideNames, NamesOutsideTheCodePageAreListedAndRead) {
    const std::string folder = "\xD0\x9A\xD0\xB0\xD1\x82\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB3";  // "Каталог"
    const std::string names[] = {
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt",  // "Привет.txt"
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.dat",              // "日本語.dat"
        "emoji\xF0\x9F\x98\x80.bin",                             // U+1F600
    };
    test::TempTree tree;
    // Sizes triple per file: 1,000, 3,000 and 9,000, so sum is 13,000. Distinct sizes make a file
    // that went missing or was read twice show up in the totals.
    std::int64_t size = 1'000;
    std::int64_t sum = 0;
    for (const std::string& n : names) {
        tree.fileOfSize(folder + "\\" + n, size);
        sum += size;
        size *= 3;
    }
    const auto entries = listAll(tree.path(folder));
    std::set<std::string> listed;
    for (const auto& [name, entry] : entries) listed.insert(name);
    EXPECT_EQ(listed, (std::set<std::string>(std::begin(names), std::end(names))));

    RunSession run;
    TWorkThread& w = test::started(run, tree.root(), {"*.*"}, true);
    ASSERT_TRUE(test::runSurvey(w));
    ASSERT_TRUE(test::runTest(run));
    EXPECT_EQ(test::totalsOf(w), (test::Totals{3, 1, sum, 3, 1, sum}));
    // After the run, the current directory is the UTF-8 folder with its trailing "\", and the
    // current file is one of the listed names. The wide names therefore come back to UTF-8 intact.
    EXPECT_EQ(w.progress().CurDir(), tree.path(folder) + "\\");
    EXPECT_EQ(listed.count(w.progress().CurFile()), 1u);
}

// ---- Sizes and identity

TEST(WindowsListing, SizesAbove4GiBComeWhole) {
    test::TempTree tree;
    const std::int64_t big = (std::int64_t{5} << 30) + 17;  // high part 1, low part 1 GiB + 17
    // A sparse file takes the 5 GiB size without needing the disk space.
    tree.sparseFile("big.bin", big);
    const auto entries = listAll(tree.root());
    ASSERT_EQ(entries.count("big.bin"), 1u);
    EXPECT_EQ(entries.at("big.bin").size, big);

    RunSession run;
    TWorkThread& w = test::started(run, tree.root(), {"*.*"}, false);
    ASSERT_TRUE(test::runSurvey(w));  // the survey reads nothing
    // The survey total equals the full 64-bit size. Keeping only the low part would leave 1 GiB +
    // 17.
    EXPECT_EQ(w.progress().TotalSize.load(), big);
}

TEST(WindowsListing, DirectoryIdentityAndFailures) {
    test::TempTree tree;
    const std::string a = tree.dir("a");
    tree.dir("b");
    const std::string file = tree.file("f.txt", "x");

    platform::DirectoryReader one(a + "\\");
    // Reaching "a" through "b\.." must give the same identity as the direct path, while "b" gives
    // a different one. Identity follows the directory, not the path text.
    platform::DirectoryReader again(tree.root() + "\\b\\..\\a\\");
    platform::DirectoryReader other(tree.path("b") + "\\");
    ASSERT_TRUE(one.isOpen());
    ASSERT_TRUE(one.identity() && again.identity() && other.identity());
    EXPECT_EQ(*one.identity(), *again.identity());
    EXPECT_NE(*one.identity(), *other.identity());

    // A file named with a trailing "\" is no directory: the reader is not open, has an error, and
    // has no identity.
    platform::DirectoryReader notADir(file + "\\");
    EXPECT_FALSE(notADir.isOpen());
    EXPECT_NE(notADir.error(), 0);
    EXPECT_FALSE(notADir.identity());
    platform::DirectoryReader missing(tree.path("missing") + "\\");
    EXPECT_FALSE(missing.isOpen());
    // Windows may report a missing directory with either code, so both are accepted.
    EXPECT_TRUE(missing.error() == ERROR_FILE_NOT_FOUND || missing.error() == ERROR_PATH_NOT_FOUND)
        << missing.error();
    EXPECT_EQ(listAll(tree.path("missing")).size(), 0u);
}

TEST(WindowsListing, ALinkBackToAnAncestorIsNotFollowedForever) {
    if (!test::TempTree::hasSymlinks()) GTEST_SKIP() << "this system makes no symbolic links";
    test::TempTree tree;
    tree.fileOfSize("top\\file.bin", 10);
    // The link inside top points back at top itself. With recursion on, the run must end with the
    // single file counted once.
    tree.symlink(tree.path("top"), "top\\loop");
    const test::Totals t = test::runWhole(tree.path("top"), {"*.*"}, true);
    EXPECT_EQ(t.totalFiles, 1);
    EXPECT_EQ(t.prFiles, 1);
}

// ---- Paths, error texts, the terminal check, the clocks

TEST(WindowsServices, AbsoluteDirectoryWorksOnTheTextAlone) {
    wchar_t cwd[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
    std::string here = platform::windows::toUtf8(cwd);
    // The current directory is given a trailing "\" here so relative inputs can be appended. The
    // empty case takes it off again, except for a three-character drive root such as "C:\".
    if (here.back() != '\\') here += '\\';
    // The cases cover ".." and "." resolved, "/" turned to "\", doubled separators collapsed,
    // trailing separators dropped except on a drive or share root, and relative text resolved
    // against the current directory.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\a\\..\\b", "C:\\b"},
        {"C:/x/y/", "C:\\x\\y"},
        {"C:\\already\\", "C:\\already"},
        {"C:\\a\\\\b\\.\\", "C:\\a\\b"},
        {"C:\\", "C:\\"},
        {"\\\\server\\share\\x\\..\\", "\\\\server\\share\\"},
        {"sub", here + "sub"},
        {"", here.substr(0, here.size() - (here.size() > 3 ? 1 : 0))},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(platform::absoluteDirectory(in), want) << "\"" << in << "\"";
}

TEST(WindowsServices, ErrorTextsAreTheSystemsWithoutTheLineEnd) {
    const std::string text = platform::errorText(ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.');
    // An unknown code falls back to its decimal value: 0x3fffffff is 1073741823.
    EXPECT_EQ(platform::errorText(0x3fffffff), "system error 1073741823");
}

TEST(WindowsServices, AFileOrPipeIsNoTerminal) {
    // A temporary file stands in for redirected output and must not count as a console.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(platform::isTerminal(f));
    std::fclose(f);
}

TEST(WindowsServices, TheClocksAgreeAndMoveForward) {
    const std::uint64_t tick0 = platform::tickMs();
    const std::uint64_t ns0 = platform::monotonicNs();
    ::Sleep(200);
    const std::uint64_t tick1 = platform::tickMs();
    const std::uint64_t ns1 = platform::monotonicNs();
    // After a 200 ms sleep both clocks must show at least 150 ms, which allows for coarse tick
    // steps and an early wake.
    EXPECT_GE(tick1 - tick0, 150u);
    const std::int64_t nsAsMs = static_cast<std::int64_t>((ns1 - ns0) / 1'000'000u);
    EXPECT_GE(nsAsMs, 150);
    // Tick steps of about 16 ms on each side, and a generous margin on top.
    EXPECT_LT(std::llabs(nsAsMs - static_cast<std::int64_t>(tick1 - tick0)), 100);
}

}  // namespace
}  // namespace morvick
