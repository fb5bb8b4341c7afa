// The start directory however it is spelled: "D", "D/", "D//", "D/./" and
// "D/sub/.." are one directory with one result, and the 250-byte limit counts
// the one form, not what was typed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

nlohmann::json runJson(const std::vector<std::string>& args) {
    std::vector<std::string> argv{MORVICK_CLI_PATH, "--json"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ChildOutcome r = runChild(argv);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    try {
        return nlohmann::json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.out;
        return {};
    }
}

// What must not depend on the spelling.
nlohmann::json figures(const nlohmann::json& j) {
    nlohmann::json f;
    for (const char* k : {"start_dir", "total_dirs", "total_files", "total_bytes", "processed_dirs", "processed_files",
                          "processed_bytes"})
        f[k] = j.value(k, nlohmann::json());
    return f;
}

TEST(CliStartDirectory, EverySpellingIsOneDirectory) {
    TempTree tree;
    const std::string d = tree.dir("d");
    tree.fileOfSize("d/a.bin", 10);
    tree.fileOfSize("d/sub/b.bin", 20);
    tree.fileOfSize("d/sub/deeper/c.bin", 30);

    const nlohmann::json want = figures(runJson({d}));
    EXPECT_EQ(want["start_dir"], d);
    EXPECT_EQ(want["total_files"], 3);
    for (const std::string& spelling : {d + "/", d + "//", d + "/./", d + "/sub/..", d + "/sub/../", d + "/./sub//..//",
                                        tree.root() + "//d/sub/deeper/../../"}) {
        EXPECT_EQ(figures(runJson({spelling})), want) << spelling;
    }

    // A mask that fills the limit to the byte with the plain spelling passes
    // with the others too: the limit counts "D" + separator + mask (and no
    // deeper directory is entered, which would be longer).
    const std::string fill(250 - d.size() - 1, '*');
    const nlohmann::json flat = figures(runJson({"--no-recurse", d}));
    EXPECT_EQ(flat["total_files"], 1);
    for (const std::string& spelling : {d, d + "//", d + "/./", d + "/sub/.."})
        EXPECT_EQ(figures(runJson({"--no-recurse", "--mask", fill, spelling})), flat) << spelling;
}

}  // namespace
}  // namespace morvick::test
