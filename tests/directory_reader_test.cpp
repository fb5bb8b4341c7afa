// One reader listing a directory pass after pass, as the walks do (a pass
// per mask, then the subdirectories): whatever it keeps between passes, each
// pass gives what a fresh reader gives, in the same order.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "platform/directory_reader.h"
#include "platform/path_text.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

using Entry = std::tuple<std::string, std::uint32_t, std::int64_t>;
using Pass = std::vector<Entry>;

struct Step {
    const char* mask;  // nullptr: the subdirectories
    std::size_t stopAfter = 0;  // > 0: the pass is left after so many entries
};

Pass run(platform::DirectoryReader& reader, const Step& step) {
    Pass got;
    auto take = [&](platform::DirectoryReader::Listing listing) {
        for (const platform::DirEntry& e : listing) {
            got.emplace_back(std::string(e.name), e.attributes, e.size);
            if (step.stopAfter && got.size() == step.stopAfter) break;
        }
    };
    if (step.mask) take(reader.list(step.mask));
    else take(reader.listSubdirectories());
    return got;
}

class KeptListingBudget : public ::testing::TestWithParam<std::size_t> {
protected:
    void TearDown() override { platform::setKeptListingBudgetForTesting(platform::kDefaultKeptListingBytes); }
};

// 300 files of three extensions, 20 subdirectories among them, and links: so
// the whole listing (about 8 KB kept) outgrows a 2,000-byte bound, its
// subdirectories (about 400 bytes) do not, and a 16-byte bound keeps nothing.
TEST_P(KeptListingBudget, EveryPassAsAFreshReaderGivesIt) {
    TempTree tree;
    const char* exts[] = {".txt", ".dat", ".bin"};
    char name[32];
    for (int i = 0; i < 300; ++i) {
        std::snprintf(name, sizeof name, "f%03d%s", i, exts[i % 3]);
        tree.fileOfSize(name, i);
        if (i % 15 == 0) {
            std::snprintf(name, sizeof name, "d%02d.dat", i / 15);
            tree.dir(name);
        }
    }
    if (TempTree::hasSymlinks()) {
        tree.symlink(tree.path("f001.dat"), "link-to-file.txt");
        tree.symlink(tree.path("d03.dat"), "link-to-dir");
        tree.symlink(tree.path("missing"), "dangling.txt");
    }
    std::string dir = tree.root();
    platform::ensureTrailingSeparator(dir);

    const std::vector<Step> steps = {
        {"*.txt"}, {"*.dat", 7}, {"*.dat"}, {"*.*"}, {nullptr, 3}, {nullptr}, {"*.bin"}, {nullptr},
    };
    std::vector<Pass> want;
    for (const Step& s : steps) {
        platform::DirectoryReader fresh(dir);
        want.push_back(run(fresh, s));
    }
    // "." and ".." come too, as the platform's search gives them.
    ASSERT_EQ(want[3].size(), 2u + 300u + 20u + (TempTree::hasSymlinks() ? 2u : 0u));
    ASSERT_EQ(want[5].size(), 2u + 20u + (TempTree::hasSymlinks() ? 1u : 0u));

    platform::setKeptListingBudgetForTesting(GetParam());
    platform::DirectoryReader reader(dir);
    ASSERT_TRUE(reader.isOpen());
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(run(reader, steps[i]), want[i]) << "pass " << i << " (" << (steps[i].mask ? steps[i].mask : "dirs")
                                                  << ")";
}

INSTANTIATE_TEST_SUITE_P(Readers, KeptListingBudget,
                         ::testing::Values(platform::kDefaultKeptListingBytes, std::size_t{2000}, std::size_t{16}),
                         [](const auto& info) {
                             return info.param == platform::kDefaultKeptListingBytes ? std::string("Whole")
                                    : info.param == 2000 ? std::string("SubdirectoriesOnly")
                                                         : std::string("Nothing");
                         });

}  // namespace
}  // namespace morvick::test
