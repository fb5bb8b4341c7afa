// The mount watch on Windows: with no drive letter coming or going, a wait
// runs out, and a wake ends a wait under way or the next one.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/mount_watch.h"

using morvick::platform::MountWatch;

TEST(WindowsMountWatch, WaitsOutItsTimeAndEndsOnAWake) {
    int error = 0;
    auto watch = MountWatch::open(&error);
    ASSERT_TRUE(watch) << error;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(watch->wait(1500), MountWatch::Wait::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1400));

    auto waited = std::async(std::launch::async, [&] { return watch->wait(-1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    watch->wake();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the wait was not woken";
    EXPECT_EQ(waited.get(), MountWatch::Wait::Woken);
    watch->wake();
    EXPECT_EQ(watch->wait(-1), MountWatch::Wait::Woken);
}
