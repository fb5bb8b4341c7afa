#pragma once
// One reader of a run: what a walk keeps for itself while it lists and reads,
// so that several readers can walk one tree at once. A run of one reader has
// one of these and walks as it always did; with several, each thread of the
// pool has its own. Internal to the worker.
//
// Ownership: the run's core holds its readers for the run's whole life (they
// are made with it and never moved), so a front end may read a reader's slot
// at any time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "worker/file_time_histogram.h"
#include "worker/survey_sizes.h"

namespace morvick {

// A reader's figures of the read test, on a cache line of their own: only the
// reader writes (a load and a store, no locked instruction), a front end reads
// at any time.
struct alignas(64) ReaderSlot {
    std::atomic<std::int64_t> files{0};
    std::atomic<std::int64_t> bytes{0};
    std::atomic<std::uint64_t> busyNs{0};
    static void add(std::atomic<std::int64_t>& a, std::int64_t n) {
        a.store(a.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
    static void add(std::atomic<std::uint64_t>& a, std::uint64_t n) {
        a.store(a.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
};

struct WalkReader {
    explicit WalkReader(int number) : index(number) {}
    WalkReader(const WalkReader&) = delete;
    WalkReader& operator=(const WalkReader&) = delete;

    const int index;  // from 0
    ReaderSlot slot;

    // The read buffer (kBufferSize bytes), made before the reader's first read.
    std::unique_ptr<unsigned char[]> buffer;
    std::uint64_t readStart = 0;  // microseconds, the fine clock: the file being read
    // The read test's current directory: its text's hash and length, so that
    // a file's key hashes only its name.
    std::uint64_t testDirHash = 0;
    std::size_t testDirLength = 0;
    // Small files whose cache this reader looked at or passed over: each
    // reader samples its own files.
    std::uint64_t smallFilesSeen = 0;
    // Where the survey puts its sizes: the run's own with one reader; with
    // several, `ownSizes`, which the run absorbs after the survey.
    SurveySizes* surveyed = nullptr;
    SurveySizes ownSizes;

    // With several readers only. The reader's own file, open and close
    // times, summed into the run's when these are read (TWorkThread).
    FileTimeHistogram fileTimes, openTimes, closeTimes;
    // Nanoseconds this reader spent halted at its
    // checkpoints (its files' times leave out its own halts, not another's).
    std::uint64_t haltedNs = 0;
    // Whether it has begun a file of the read test yet (the all-active span
    // begins once every reader has).
    bool begun = false;
    // The reader's own current item, handed to the record on its turn.
    std::string itemDir, itemFile;
    bool itemFresh = false;
    void setItem(std::string_view dir, std::string_view file) {
        if (itemDir != dir) itemDir.assign(dir);
        itemFile.assign(file);
        itemFresh = true;
    }
};

}  // namespace morvick
