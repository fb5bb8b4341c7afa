// The mount table's watch: a mount and an unmount are each reported, a burst
// between two waits once, nothing else wakes a wait but wake(), and a wait
// ends when another thread wakes it. Runs in a mount namespace of its own, so
// that other programs' mounts do not reach the table it watches.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "platform/fault_hooks.h"
#include "platform/mount_watch.h"
#include "tests/fault/scratch_mount.h"

using morvick::platform::MountWatch;
using morvick::test::ScratchKind;
using morvick::test::ScratchMount;
using Wait = MountWatch::Wait;

namespace {

std::string gIsolation;  // why there is no namespace of our own; "" when there is

std::unique_ptr<MountWatch> opened() {
    int error = 0;
    auto watch = MountWatch::open(&error);
    EXPECT_TRUE(watch) << std::strerror(error);
    return watch;
}

}  // namespace

// Whether the watch goes quiet: no change for 50 ms, within 2 s. A namespace
// of our own still holds copies of the mounts other programs had when it was
// made, and the kernel takes such a copy away, a real change of our table,
// when the other program removes that mount point's directory (as the other
// tests do with their scratch mounts). So quiet is asked for, not a first
// wait that times out.
static bool settles(MountWatch& watch) {
    for (int i = 0; i < 40; ++i)
        if (watch.wait(50) == Wait::TimedOut) return true;
    return false;
}

TEST(MountWatch, EachMountAndUnmountIsReportedAndABurstOnce) {
    if (!gIsolation.empty()) GTEST_SKIP() << gIsolation;
    auto watch = opened();
    ASSERT_TRUE(watch);
    ASSERT_TRUE(settles(*watch)) << "the table keeps changing";

    std::string why;
    auto first = ScratchMount::make(ScratchKind::Tmpfs, &why);
    if (!first) GTEST_SKIP() << why;
    // Made before the wait: reported by it; two changes leave no stream of reports.
    auto second = ScratchMount::make(ScratchKind::Tmpfs, &why);
    ASSERT_TRUE(second) << why;
    EXPECT_EQ(watch->wait(2000), Wait::Changed);
    EXPECT_TRUE(settles(*watch));

    // Made while a wait is under way.
    auto waited = std::async(std::launch::async, [&] { return watch->wait(5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.reset();
    EXPECT_EQ(waited.get(), Wait::Changed);
    ASSERT_TRUE(settles(*watch));
    second.reset();
    EXPECT_EQ(watch->wait(2000), Wait::Changed);
}

// A wait to its first answer that is not a change of the table, which
// another program may make in between (see settles()); Changed after many
// in a row.
static Wait pastChanges(MountWatch& watch, int timeoutMs) {
    Wait got = Wait::Changed;
    for (int i = 0; i < 50 && got == Wait::Changed; ++i) got = watch.wait(timeoutMs);
    return got;
}

TEST(MountWatch, WakeEndsAWaitUnderWayOrTheNext) {
    auto watch = opened();
    ASSERT_TRUE(watch);
    const auto began = std::chrono::steady_clock::now();
    auto waited = std::async(std::launch::async, [&] { return pastChanges(*watch, -1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    watch->wake();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the wait was not woken";
    EXPECT_EQ(waited.get(), Wait::Woken);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));

    // A wake with nobody waiting ends the next wait, and only that one.
    watch->wake();
    EXPECT_EQ(pastChanges(*watch, -1), Wait::Woken);
    EXPECT_NE(watch->wait(50), Wait::Woken);
}

TEST(MountWatch, ARefusedWatchSaysWhy) {
    struct Refused : morvick::platform::FaultHooks {
        int openMountWatch() override { return EMFILE; }
    } refused;
    morvick::platform::installFaultHooks(&refused);
    int error = 0;
    auto watch = MountWatch::open(&error);
    morvick::platform::installFaultHooks(nullptr);
    EXPECT_FALSE(watch);
    EXPECT_EQ(error, EMFILE);
}

// The namespace is made before any thread starts; without one (no rights),
// the tests that mount skip and the rest run.
int main(int argc, char** argv) {
    if (::unshare(CLONE_NEWNS) != 0)
        gIsolation = std::string("no mount namespace of the test's own (unshare): ") + std::strerror(errno);
    else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        gIsolation = std::string("cannot make the mounts private: ") + std::strerror(errno);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
