#pragma once
// A bounded sample of the read test's files, for a scatter of speed against
// size on a run of any number of files. The sample holds, at once:
//   - a uniform sample of every file so far (reservoir sampling);
//   - the slowest files by speed (files that read at least one byte and did
//     not fail: an empty file has no speed to be slow at);
//   - the slowest files by time (failed ones included);
//   - the first failed files.
// A file in several of these is one point. The points live in numbered
// slots, at most `Limits::total()` of them; the sampler keeps only what it
// needs to choose (the keys and which sets hold a slot) and reports each slot
// it fills or empties as a SlotChange, so the points' text is copied once, to
// whoever draws them (SampledPoints).
//
// Not thread-safe: one thread adds (the worker's, through an observer).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "worker/file_observer.h"

namespace morvick {

struct SpeedPoint {
    std::string path;
    std::int64_t size = 0;
    std::int64_t bytes = 0;
    std::uint64_t ns = 0;
    // Bytes read per second; 0 when nothing was read or no time was taken.
    double bytesPerSecond = 0;
    bool failed = false;
    FailedOp op = FailedOp::Open;  // the first failed operation, when failed
    std::string error;             // the system's text for it, when failed
};

SpeedPoint speedPointOf(const FileOutcome& file);

// A slot filled with `point`, or emptied when it has none. Applied in order,
// a list of changes turns one slot table into the next.
struct SlotChange {
    std::uint32_t slot = 0;
    std::optional<SpeedPoint> point;
};

struct SampleLimits {
    std::size_t uniform = 4300;   // the reservoir
    std::size_t slowest = 100;    // by speed, and again by time
    std::size_t failed = 500;     // the first failed files
    std::size_t total() const { return uniform + 2 * slowest + failed; }
};

class FileSpeedSampler {
public:
    explicit FileSpeedSampler(SampleLimits limits = {}, std::uint64_t seed = 0x6d6f7276);

    // Takes one file into account; appends to `changes` each slot it empties
    // and the one it fills, if any, in that order.
    void add(const FileOutcome& file, std::vector<SlotChange>& changes);

    const SampleLimits& limits() const { return limits_; }
    std::uint64_t filesSeen() const { return seen_; }
    std::uint64_t failedSeen() const { return failedSeen_; }
    std::size_t slotsInUse() const { return inUse_; }
    // What the sampler holds in memory, from its containers' capacities.
    std::size_t memoryBytes() const;

private:
    struct Slot {
        double bytesPerSecond = 0;
        std::uint64_t ns = 0;
        std::uint64_t order = 0;  // the file's number, for ties
        std::uint8_t refs = 0;    // how many of the sets hold it
    };
    struct Entry {
        double key;
        std::uint64_t order;
        std::uint32_t slot;
    };
    using Heap = std::vector<Entry>;

    std::uint64_t nextRandom();
    void release(std::uint32_t slot, std::vector<SlotChange>& changes);

    SampleLimits limits_;
    std::uint64_t random_;
    std::uint64_t seen_ = 0;
    std::uint64_t failedSeen_ = 0;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::size_t inUse_ = 0;
    std::vector<std::uint32_t> uniform_;
    Heap bySpeed_;  // top: the fastest of the slowest
    Heap byTime_;   // top: the quickest of the longest
    std::vector<std::uint32_t> failed_;
};

// The drawing side's copy of the sample: the slot table that the changes
// describe.
class SampledPoints {
public:
    explicit SampledPoints(std::size_t slotCount = SampleLimits{}.total()) : slots_(slotCount) {}

    // Applies the changes in order; a slot number out of range is ignored.
    void apply(std::vector<SlotChange>& changes);
    void clear();

    std::size_t size() const { return count_; }
    // Every point, in slot order (not the order of the files).
    template <class F>
    void forEach(F&& f) const {
        for (const auto& s : slots_)
            if (s) f(*s);
    }
    std::vector<SpeedPoint> points() const;
    std::size_t memoryBytes() const;

private:
    std::vector<std::optional<SpeedPoint>> slots_;
    std::size_t count_ = 0;
};

// The memory a point's strings hold beyond the point itself.
std::size_t heapBytesOf(const SpeedPoint& p);

}  // namespace morvick
