#pragma once
// The slowest files of a read test, by time and by speed, in fixed memory: at
// most kKept of each, however large the tree. Readers of the run offer files,
// several at once when there are several; any thread may copy the lists at any
// time, also while the run goes on.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvick {

struct SlowFile {
    std::string path;
    std::int64_t size = 0;   // the listing's or the open's
    std::int64_t bytes = 0;  // bytes read
    std::uint64_t ns = 0;    // the file's time, from just after its open to just after its close
    double bytesPerSecond = 0;
};

class SlowestFiles {
public:
    static constexpr std::size_t kKept = 10;
    // Files smaller than this are left out of the list by speed: a tiny file's
    // speed is its open's and close's cost, and thousands of them would hide
    // the large files that read slowly.
    static constexpr std::int64_t kMinSpeedSize = 64 * 1024;

    // One file that was read whole. Costs two comparisons for a file that is
    // faster than every kept one (the usual case); the path is copied only
    // for a file that is kept. A file with no time is never kept.
    void offer(std::string_view path, std::int64_t size, std::int64_t bytes, std::uint64_t ns) {
        if (ns == 0) return;
        if (ns > timeBar_.load(std::memory_order_relaxed)) keepByTime(path, size, bytes, ns);
        if (size >= kMinSpeedSize) {
            const double speed = static_cast<double>(bytes) * 1e9 / static_cast<double>(ns);
            if (speed < speedBar_.load(std::memory_order_relaxed)) keepBySpeed(path, size, bytes, ns, speed);
        }
    }

    // Copies, slowest first: the longest time first, the lowest speed first;
    // equal ones in the order they were offered.
    std::vector<SlowFile> byTime() const;
    std::vector<SlowFile> bySpeed() const;

private:
    struct Kept {
        std::array<SlowFile, kKept> files;
        std::array<std::uint64_t, kKept> order{};  // when each was offered, for ties
        std::size_t count = 0;
        std::size_t worst = 0;  // the kept file a newcomer replaces
    };
    void keepByTime(std::string_view path, std::int64_t size, std::int64_t bytes, std::uint64_t ns);
    void keepBySpeed(std::string_view path, std::int64_t size, std::int64_t bytes, std::uint64_t ns, double speed);
    static void put(Kept& k, std::size_t at, std::string_view path, std::int64_t size, std::int64_t bytes,
                    std::uint64_t ns, double speed, std::uint64_t order);

    // What a file must beat to be kept (0 and infinity until each list is
    // full): written under mutex_, looked at without it (a file that a bar
    // just raised passes, and is weighed again under the lock).
    std::atomic<std::uint64_t> timeBar_{0};
    std::atomic<double> speedBar_{1e300};
    std::uint64_t offered_ = 0;  // under mutex_
    // Taken by a reader of the run only when it keeps a file, and by a copy.
    mutable std::mutex mutex_;
    Kept byTime_, bySpeed_;
};

}  // namespace morvick
