#pragma once
// Halting, resuming and cancelling one worker. The worker calls checkpoint()
// on every directory entry and before every read; the front end calls
// halt(), resume() and cancel() from any thread. None of the front end's
// calls waits for the worker: they flip a flag and wake it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace morvick {

class RunControl {
public:
    // A worker's control starts halted: nothing runs before the first resume.
    explicit RunControl(bool startHalted = true) : flags_(startHalted ? kHalted : 0) {}

    void halt();
    void resume();
    // For a run of several readers, before it starts: a halt then lasts from
    // the first reader's reaching it to resume() (or cancel()), however late
    // the last reader wakes, so that the run's halted time is the pause's.
    void shareAmongReaders() { shared_ = true; }
    // Final: a cancelled worker unwinds at its next checkpoint.
    void cancel();
    bool cancelled() const { return flags_.load(std::memory_order_acquire) & kCancelled; }
    // True when checkpoint() would return at once (neither halted nor
    // cancelled), for a worker that has something to do before it halts.
    bool unhindered() const { return flags_.load(std::memory_order_acquire) == 0; }

    // Worker side. True to go on; false once cancelled. Blocks (no spinning)
    // while halted.
    bool checkpoint() {
        if (flags_.load(std::memory_order_acquire) == 0) [[likely]]
            return true;
        return slowCheckpoint();
    }

    // Worker side: blocks until ready() holds and the run is not halted, or
    // the run is cancelled (false). ready() is evaluated under the control's
    // mutex and looked at again on every resume() or cancel(), so whoever
    // changes what it reads does so before calling resume().
    template <class Ready>
    bool waitUntil(Ready ready) {
        std::unique_lock lk(mutex_);
        cv_.wait(lk, [&] {
            const unsigned f = flags_.load(std::memory_order_acquire);
            return (f & kCancelled) || (!(f & kHalted) && ready());
        });
        return !(flags_.load(std::memory_order_acquire) & kCancelled);
    }

    // Nanoseconds the worker spent halted inside checkpoint(), halts that
    // have ended only: with one thread, that thread's own view (it reads this
    // between halts, never during one); with several readers, the time from
    // the first one's reaching the halt to resume(), counted once (the run's
    // pause, not a sum of the readers').
    std::uint64_t haltedNs() const { return haltedNs_.load(std::memory_order_relaxed); }
    // For a reader on another thread: reads the clock into `now` and returns
    // the nanoseconds halted up to it, a halt still going on included, both
    // taken at one moment, so that a time worked out as now minus halted
    // stands still while the worker is halted.
    std::uint64_t haltedNsUntilNow(std::uint64_t& now) const;

private:
    static constexpr unsigned kHalted = 1;
    static constexpr unsigned kCancelled = 2;
    bool slowCheckpoint();

    std::atomic<unsigned> flags_;
    std::atomic<std::uint64_t> haltedNs_{0};
    // When the halt going on inside checkpoint() began (the first of the
    // threads waiting there); 0 when none. Under mutex_, as are the count of
    // threads waiting and the step that ends a halt and adds it to haltedNs_.
    std::uint64_t haltStartNs_ = 0;
    int waiting_ = 0;
    bool shared_ = false;  // set before the run starts
    // Under mutex_: ends the halt going on, adding it to haltedNs_.
    void endHalt();
    mutable std::mutex mutex_;
    std::condition_variable cv_;
};

}  // namespace morvick
