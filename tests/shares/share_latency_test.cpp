// The shares with latency that the tests set up: sshfs through the delaying
// proxy really goes through it.

#include <signal.h>
#include <sys/stat.h>

#include <future>

#include "tests/shares/share_tests_common.h"

namespace morvick::test {
namespace {
using namespace std::chrono_literals;

// A stalled link must hold the share's calls: were sshfs connected past the
// proxy, the stat would not wait for it.
TEST(DelayedSsh, TheSharesCallsGoThroughTheProxy) {
    TempTree source, scratch;
    for (int i = 0; i < 3; ++i) source.fileOfSize("f" + std::to_string(i), 100 + i);
    SshShare share(source.root(), scratch.root(), kShareDelayMs);
    if (!share.unavailable().empty()) GTEST_SKIP() << share.unavailable();
    ASSERT_GT(share.proxy(), 0);
    struct stat st;
    ASSERT_EQ(::stat((share.root() + "/f0").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 100);

    ASSERT_EQ(::kill(share.proxy(), SIGUSR1), 0);
    std::this_thread::sleep_for(100ms);
    // A file not looked at yet, so that no cache answers for the server.
    auto looked = std::async(std::launch::async, [&] {
        struct stat s2;
        return ::stat((share.root() + "/f1").c_str(), &s2) == 0 ? s2.st_size : -1;
    });
    // Shorter than the keep-alives' two seconds, after which ssh gives up.
    EXPECT_EQ(looked.wait_for(700ms), std::future_status::timeout) << "a call went past the stalled link";
    ASSERT_EQ(::kill(share.proxy(), SIGUSR2), 0);
    ASSERT_EQ(looked.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(looked.get(), 101);
}

}  // namespace
}  // namespace morvick::test
