// What morvick-cli says of the walks' findings that bear on its figures:
// links to directories out of the tree (and -P, which leaves them), in both
// report forms.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/child_process.h"
#include "tests/support/temp_tree.h"

namespace morvick::test {
namespace {

nlohmann::json parsed(const ChildOutcome& r) {
    try {
        return nlohmann::json::parse(r.out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON: " << e.what() << "\n" << r.out;
        return {};
    }
}

TEST(CliWalkFindings, LinksOutAreNamedAndNoFollowLeavesThem) {
    TempTree t, outside;
    t.fileOfSize("in/a.bin", 1000);
    outside.fileOfSize("x.bin", 3000);
    const std::string link = t.symlink(outside.root(), "in/docs");
    struct Case {
        std::vector<std::string> flags;
        bool followed;
        int files, bytes;
    };
    for (const Case& c : {Case{{}, true, 2, 4000}, Case{{"-P"}, false, 1, 1000}, Case{{"--no-follow"}, false, 1, 1000}}) {
        SCOPED_TRACE(c.flags.empty() ? "default" : c.flags[0]);
        std::vector<std::string> argv{MORVICK_CLI_PATH, "--json", "--quiet"};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        argv.push_back(t.root());
        const ChildOutcome r = runChild(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json j = parsed(r);
        EXPECT_EQ(j["total_files"], c.files);
        EXPECT_EQ(j["processed_bytes"], c.bytes);
        EXPECT_EQ(j["total_dirs"], 2);  // in, and the link, entered or not
        EXPECT_EQ(j["links_out"]["links"], 1) << j["links_out"].dump();
        EXPECT_EQ(j["links_out"]["followed"], c.followed);
        ASSERT_EQ(j["links_out"]["paths"].size(), 1u);
        EXPECT_EQ(j["links_out"]["paths"][0]["path"], link);

        argv.erase(argv.begin() + 1);  // the text report
        const ChildOutcome text = runChild(argv);
        ASSERT_EQ(text.exitCode, 0) << text.err;
        EXPECT_NE(text.out.find("Links out:      1 link to a directory leads out of the start directory"),
                  std::string::npos)
            << text.out;
    }
}

}  // namespace
}  // namespace morvick::test
