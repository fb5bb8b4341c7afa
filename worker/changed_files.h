#pragma once
// Files of the read test whose read ended short of the size the survey saw,
// or ran past it (truncated, appended to, or cut off by a share that said
// nothing): no failure of the system, but their bytes are not the survey's.
// The run's readers add (several at once when there are several); any thread
// may read at any time.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvick {

struct ChangedFile {
    std::string path;
    std::int64_t sizeThen = 0;   // the survey's size (the open's, for a file it did not count)
    std::int64_t bytesRead = 0;
};

class ChangedFiles {
public:
    static constexpr std::size_t kKept = 1000;

    void add(std::string_view path, std::int64_t sizeThen, std::int64_t bytesRead);
    // Every changed file, kept or not.
    std::int64_t count() const { return count_.load(std::memory_order_relaxed); }
    // The first kKept, in the order they were read.
    std::vector<ChangedFile> keptCopy() const;

private:
    std::atomic<std::int64_t> count_{0};
    mutable std::mutex mutex_;  // held only to copy an entry in or out
    std::vector<ChangedFile> kept_;
};

}  // namespace morvick
