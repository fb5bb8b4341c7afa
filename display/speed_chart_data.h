#pragma once
// What the speed graph draws, bounded on a run of any size: the throughput
// over the test's time (ThroughputTimeline) and a sample of the files' speeds
// and sizes (FileSpeedSampler), fed from a front end's refresh and from the
// run's file observer.
//
// Threads: the observer's fileDone runs on the worker's thread; everything
// else on the front end's. They share only the observer's list of changes,
// under a lock that the worker takes after a file (never during a read) and
// holds only to move its new changes in, and that the refresh takes only to
// move them out (skipping the refresh when the worker has it just then).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "display/file_speed_sample.h"
#include "display/throughput_timeline.h"
#include "worker/file_observer.h"

namespace morvick {

class SampledFileObserver final : public FileObserver {
public:
    explicit SampledFileObserver(SampleLimits limits = {});

    // On the worker's readers' threads, several at once: samples the file and
    // hands its changes over.
    // A failed allocation while sampling may leave this file out of the
    // sample (counted in unsampledFiles) rather than stop the run; the
    // changes already made are never dropped, and a hand-over that finds no
    // memory keeps them for the next file's.
    void fileDone(const FileOutcome& file) noexcept override;

    // Appends the changes since the last take to `out`, in order. Without
    // `wait` it returns false and takes nothing when the worker holds the
    // lock at that moment; with it, it waits for the lock, which is never
    // held across a read, so at most for one hand-over.
    bool takeChanges(std::vector<SlotChange>& out, bool wait = false);

    std::size_t slotCount() const { return limits_.total(); }
    std::uint64_t filesSeen() const { return filesSeen_.load(std::memory_order_relaxed); }
    std::uint64_t failedSeen() const { return failedSeen_.load(std::memory_order_relaxed); }
    // Files that a failed allocation may have left out of the sample.
    std::uint64_t unsampledFiles() const { return unsampled_.load(std::memory_order_relaxed); }
    // The sampler's memory and that of the changes not yet taken. Reads the
    // worker's side: only while no file is being added (a test, or after the
    // run).
    std::size_t memoryBytes() const;

private:
    // Keeps only the last change of each slot: when nobody takes the changes
    // for a long time, they stay bounded by the number of slots.
    void compactPending();

    const SampleLimits limits_;
    // The worker's readers', one at a time under readersLock_; the front
    // end never takes that lock, so a reader waiting for another never holds
    // up the window.
    std::mutex readersLock_;
    FileSpeedSampler sampler_;
    std::vector<SlotChange> fresh_;
    std::vector<std::int64_t> lastOfSlot_;
    // Shared, under lock_.
    std::mutex lock_;
    std::vector<SlotChange> pending_;
    std::atomic<std::uint64_t> filesSeen_{0}, failedSeen_{0}, unsampled_{0};
};

// The front end's side: the chart's data for the current or last test.
class SpeedChartData {
public:
    explicit SpeedChartData(SampleLimits limits = {}, std::size_t buckets = 600, std::int64_t firstWidthMs = 50);

    // A new run (Info): the observer to give the run's options. What is held
    // stays, as the last test's graph, until beginTest.
    std::shared_ptr<FileObserver> observeNewRun();
    // The read test starts (Start): an empty graph.
    void beginTest();
    // One refresh of the test: its time so far in ms (halts taken off) and
    // the bytes processed so far, and the files that finished since the last
    // refresh. The files wait for the next refresh when the worker holds the
    // observer's lock; `last` (the test has completed, so no file is being
    // read) waits for it instead, so that every file is in.
    void refresh(std::int64_t elapsedMs, std::int64_t bytes, bool last = false);

    const ThroughputTimeline& timeline() const { return timeline_; }
    const SampledPoints& points() const { return points_; }
    // Files of the test so far, and how many of them failed.
    std::uint64_t filesSeen() const;
    std::uint64_t failedSeen() const;
    // Files that a failed allocation may have left out of the lower chart.
    std::uint64_t unsampledFiles() const;
    // Moves on with every change of what is drawn, so a drawer can skip a
    // refresh that changed nothing.
    std::uint64_t revision() const { return revision_; }
    // The same for the points alone.
    std::uint64_t pointsRevision() const { return pointsRevision_; }
    // The memory held on the front end's side, and by the observer's sampler
    // when there is one (see SampledFileObserver::memoryBytes).
    std::size_t memoryBytes() const;

private:
    SampleLimits limits_;
    ThroughputTimeline timeline_;
    SampledPoints points_;
    std::shared_ptr<SampledFileObserver> observer_;
    std::vector<SlotChange> taken_;
    std::uint64_t revision_ = 0;
    std::uint64_t pointsRevision_ = 0;
};

}  // namespace morvick
