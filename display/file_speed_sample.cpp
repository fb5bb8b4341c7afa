#include "display/file_speed_sample.h"

#include <algorithm>

namespace morvick {
namespace {

// The heaps keep their largest key on top, and of equal keys the latest
// file, so that a tie keeps the file that came first.
bool below(const auto& a, const auto& b) { return a.key < b.key || (a.key == b.key && a.order < b.order); }

}  // namespace

SpeedPoint speedPointOf(const FileOutcome& f) {
    SpeedPoint p;
    p.path.assign(f.path);
    p.size = f.size;
    p.bytes = f.bytes;
    p.ns = f.ns;
    if (f.ns > 0 && f.bytes > 0) p.bytesPerSecond = static_cast<double>(f.bytes) * 1e9 / static_cast<double>(f.ns);
    p.failed = f.failed;
    if (f.failed) {
        p.op = f.op;
        p.error.assign(f.error);
    }
    return p;
}

FileSpeedSampler::FileSpeedSampler(SampleLimits limits, std::uint64_t seed)
    : limits_(limits), random_(seed), slots_(limits.total()) {
    free_.reserve(slots_.size());
    for (std::size_t i = slots_.size(); i > 0; --i) free_.push_back(static_cast<std::uint32_t>(i - 1));
    uniform_.reserve(limits_.uniform);
    bySpeed_.reserve(limits_.slowest);
    byTime_.reserve(limits_.slowest);
    failed_.reserve(limits_.failed);
}

// splitmix64: small, fast, and the same on every system, so a run's sample
// does not depend on the library.
std::uint64_t FileSpeedSampler::nextRandom() {
    std::uint64_t z = (random_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void FileSpeedSampler::release(std::uint32_t slot, std::vector<SlotChange>& changes) {
    if (--slots_[slot].refs != 0) return;
    free_.push_back(slot);
    --inUse_;
    changes.push_back(SlotChange{slot, std::nullopt});
}

void FileSpeedSampler::add(const FileOutcome& f, std::vector<SlotChange>& changes) {
    const std::uint64_t order = ++seen_;
    if (f.failed) ++failedSeen_;
    const bool hasSpeed = !f.failed && f.bytes > 0 && f.ns > 0;
    const double speed = hasSpeed ? static_cast<double>(f.bytes) * 1e9 / static_cast<double>(f.ns) : 0.0;
    const Entry speedEntry{speed, order, 0};
    // Negated, so that the heap's top is the shortest of the longest times.
    const Entry timeEntry{-static_cast<double>(f.ns), order, 0};

    // Algorithm R: the n-th file replaces a random member with chance k/n.
    std::optional<std::size_t> uniformAt;
    if (uniform_.size() < limits_.uniform) {
        uniformAt = uniform_.size();
    } else if (limits_.uniform > 0) {
        const std::uint64_t j = nextRandom() % order;
        if (j < limits_.uniform) uniformAt = static_cast<std::size_t>(j);
    }
    const auto wanted = [&](const Heap& h, const Entry& e) {
        return limits_.slowest > 0 && (h.size() < limits_.slowest || below(e, h.front()));
    };
    const bool slowBySpeed = hasSpeed && wanted(bySpeed_, speedEntry);
    const bool slowByTime = wanted(byTime_, timeEntry);
    const bool keptFailed = f.failed && failed_.size() < limits_.failed;
    const int refs = int{uniformAt.has_value()} + int{slowBySpeed} + int{slowByTime} + int{keptFailed};
    if (refs == 0) return;

    // Whatever this file pushes out goes first, so a slot is free for it:
    // the sets hold at most total() entries, this file one of them.
    if (uniformAt && *uniformAt < uniform_.size()) release(uniform_[*uniformAt], changes);
    const auto makeRoom = [&](Heap& h) {
        if (h.size() < limits_.slowest) return;
        std::pop_heap(h.begin(), h.end(), [](const Entry& a, const Entry& b) { return below(a, b); });
        const std::uint32_t out = h.back().slot;
        h.pop_back();
        release(out, changes);
    };
    if (slowBySpeed) makeRoom(bySpeed_);
    if (slowByTime) makeRoom(byTime_);

    const std::uint32_t slot = free_.back();
    free_.pop_back();
    ++inUse_;
    slots_[slot] = Slot{speed, f.ns, order, static_cast<std::uint8_t>(refs)};
    if (uniformAt) {
        if (*uniformAt < uniform_.size())
            uniform_[*uniformAt] = slot;
        else
            uniform_.push_back(slot);
    }
    const auto push = [&](Heap& h, Entry e) {
        e.slot = slot;
        h.push_back(e);
        std::push_heap(h.begin(), h.end(), [](const Entry& a, const Entry& b) { return below(a, b); });
    };
    if (slowBySpeed) push(bySpeed_, speedEntry);
    if (slowByTime) push(byTime_, timeEntry);
    if (keptFailed) failed_.push_back(slot);
    changes.push_back(SlotChange{slot, speedPointOf(f)});
}

std::size_t FileSpeedSampler::memoryBytes() const {
    return sizeof(*this) + slots_.capacity() * sizeof(Slot) + free_.capacity() * sizeof(std::uint32_t) +
           uniform_.capacity() * sizeof(std::uint32_t) + (bySpeed_.capacity() + byTime_.capacity()) * sizeof(Entry) +
           failed_.capacity() * sizeof(std::uint32_t);
}

void SampledPoints::apply(std::vector<SlotChange>& changes) {
    for (SlotChange& c : changes) {
        if (c.slot >= slots_.size()) continue;
        std::optional<SpeedPoint>& s = slots_[c.slot];
        if (s) --count_;
        s = std::move(c.point);
        if (s) ++count_;
    }
    changes.clear();
}

void SampledPoints::clear() {
    for (auto& s : slots_) s.reset();
    count_ = 0;
}

std::vector<SpeedPoint> SampledPoints::points() const {
    std::vector<SpeedPoint> out;
    out.reserve(count_);
    forEach([&](const SpeedPoint& p) { out.push_back(p); });
    return out;
}

std::size_t heapBytesOf(const SpeedPoint& p) {
    // A string's own buffer holds short text; only a longer one allocates.
    const auto heap = [](const std::string& s) { return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0; };
    return heap(p.path) + heap(p.error);
}

std::size_t SampledPoints::memoryBytes() const {
    std::size_t n = sizeof(*this) + slots_.capacity() * sizeof(std::optional<SpeedPoint>);
    forEach([&](const SpeedPoint& p) { n += heapBytesOf(p); });
    return n;
}

}  // namespace morvick
