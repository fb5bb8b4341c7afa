/*
 * Keeps two bounded lists of the slowest files offered, one ranked by time taken and one by bytes
 * per second, both under one mutex. Until a list holds kKept files, each offer is appended. After
 * that, an offer replaces the list's next-to-go entry only if it is slower, and that entry is
 * found again after each put. Each full list's bar is mirrored in an atomic so callers can compare
 * without the lock, and offered_ numbers every offer to both lists so that ties keep the earlier
 * file.
 */
#include "worker/slowest_files.h"

#include <algorithm>

namespace morvick {

void SlowestFiles::put(Kept& k, std::size_t at, std::string_view path, std::int64_t size, std::int64_t bytes,
                       std::uint64_t ns, double speed, std::uint64_t order) {
    SlowFile& f = k.files[at];
    f.path.assign(path);  // reuses the replaced path's memory
    f.size = size;
    f.bytes = bytes;
    f.ns = ns;
    f.bytesPerSecond = speed;
    k.order[at] = order;
}

namespace {

// After a put into a full list: the index of the quickest kept file (the
// latest of equals), the next to go.
template <class Quicker>
std::size_t nextToGo(const std::array<SlowFile, SlowestFiles::kKept>& files,
                     const std::array<std::uint64_t, SlowestFiles::kKept>& order, Quicker quicker) {
    // Among files equally quick, the one with the higher order goes; for example, three kept at 5
    // ms with orders 2, 7 and 4 pick the one with order 7.
    std::size_t worst = 0;
    for (std::size_t i = 1; i < SlowestFiles::kKept; ++i)
        if (quicker(files[i], files[worst]) || (!quicker(files[worst], files[i]) && order[i] > order[worst]))
            worst = i;
    return worst;
}

}  // namespace

void SlowestFiles::keepByTime(std::string_view path, std::int64_t size, std::int64_t bytes, std::uint64_t ns) {
    // Speed in bytes per second: 3,000,000 bytes in 1,500,000,000 ns gives 2,000,000.
    const double speed = static_cast<double>(bytes) * 1e9 / static_cast<double>(ns);
    std::lock_guard g(mutex_);
    Kept& k = byTime_;
    // Another reader may have raised the bar since the look outside the lock.
    if (k.count == kKept && ns <= timeBar_.load(std::memory_order_relaxed)) return;
    // Fills free slots in turn; once the list is full, it overwrites the entry nextToGo last
    // chose.
    const std::size_t at = k.count < kKept ? k.count++ : k.worst;
    put(k, at, path, size, bytes, ns, speed, offered_++);
    // The bar is set only once the list is full, so until then every offer is kept.
    if (k.count < kKept) return;
    k.worst = nextToGo(k.files, k.order, [](const SlowFile& a, const SlowFile& b) { return a.ns < b.ns; });
    timeBar_.store(k.files[k.worst].ns, std::memory_order_relaxed);
}

void SlowestFiles::keepBySpeed(std::string_view path, std::int64_t size, std::int64_t bytes, std::uint64_t ns,
                               double speed) {
    std::lock_guard g(mutex_);
    Kept& k = bySpeed_;
    if (k.count == kKept && speed >= speedBar_.load(std::memory_order_relaxed)) return;
    const std::size_t at = k.count < kKept ? k.count++ : k.worst;
    put(k, at, path, size, bytes, ns, speed, offered_++);
    if (k.count < kKept) return;
    k.worst = nextToGo(k.files, k.order,
                       [](const SlowFile& a, const SlowFile& b) { return a.bytesPerSecond > b.bytesPerSecond; });
    speedBar_.store(k.files[k.worst].bytesPerSecond, std::memory_order_relaxed);
}

namespace {

template <class Slower>
std::vector<SlowFile> sorted(const std::array<SlowFile, SlowestFiles::kKept>& files,
                             const std::array<std::uint64_t, SlowestFiles::kKept>& order, std::size_t count,
                             Slower slower) {
    // Sorting indices rather than files keeps each file paired with its order entry for the
    // tie-break.
    std::vector<std::size_t> idx(count);
    for (std::size_t i = 0; i < count; ++i) idx[i] = i;
    std::sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
        if (slower(files[a], files[b])) return true;
        if (slower(files[b], files[a])) return false;
        return order[a] < order[b];
    });
    std::vector<SlowFile> out;
    out.reserve(count);
    for (std::size_t i : idx) out.push_back(files[i]);
    return out;
}

}  // namespace

std::vector<SlowFile> SlowestFiles::byTime() const {
    std::lock_guard g(mutex_);
    return sorted(byTime_.files, byTime_.order, byTime_.count,
                  [](const SlowFile& a, const SlowFile& b) { return a.ns > b.ns; });
}

std::vector<SlowFile> SlowestFiles::bySpeed() const {
    std::lock_guard g(mutex_);
    return sorted(bySpeed_.files, bySpeed_.order, bySpeed_.count,
                  [](const SlowFile& a, const SlowFile& b) { return a.bytesPerSecond < b.bytesPerSecond; });
}

}  // namespace morvick
