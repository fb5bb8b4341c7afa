// What the command line promises on Windows.

#include <gtest/gtest.h>

#include <vector>

#include "cli/cli_options.h"

namespace morvick {
namespace {

// Windows cannot evict a file's pages, so "--cold" would time warm reads
// under the name of cold ones; it is refused as a usage error instead.
TEST(WindowsCli, ColdReadsAreRefusedNotFaked) {
    char prog[] = "morvick-cli", cold[] = "--cold", dir[] = "C:\\";
    char* argv[] = {prog, cold, dir, nullptr};
    int code = 0;
    EXPECT_FALSE(cli::parseCli(3, argv, code));
    EXPECT_EQ(code, 2);

    char* plain[] = {prog, dir, nullptr};
    EXPECT_TRUE(cli::parseCli(2, plain, code));
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace morvick
