#pragma once
// The files that were being read when the read test was interrupted (Ctrl-C,
// a discard, an error of another reader): cut off before their end, they are
// no file read whole. The readers mark each file they read, with what a
// report needs to set its bytes and its time apart; a cut file stays marked,
// and is neither counted as processed nor timed among the whole files.
//
// Each reader writes only its own slot, a few relaxed stores a file; a front
// end reads them once the run is stopped, when a reader is held at its next
// checkpoint or still inside a read that does not return (a share gone): its
// slot then says as much as is known, the bytes read so far.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "worker/reader_figures.h"

namespace morvick {

// One file cut off by the interrupt, as a report names it.
struct InterruptedFile {
    std::string path;
    std::int64_t size = 0;       // the listing's or the open's
    std::int64_t bytesRead = 0;  // before the cut, counted in PrSize
    std::uint64_t ns = 0;        // from just after its open to the cut (to now, while its reader is held)
};

class InterruptedReads {
public:
    struct alignas(64) Slot {
        // 0: no file; 1: reading; 2: cut off (ns final).
        std::atomic<int> state{0};
        std::atomic<std::int64_t> bytesBefore{0};  // the reader's bytes at the file's start
        std::atomic<std::int64_t> size{0};
        std::atomic<std::uint64_t> startNs{0};     // the fine clock, just after the open
        std::atomic<std::uint64_t> ns{0};
    };

    // The reader begins to read a file; bytesBefore: what it had read so far
    // (ProgressRecord::PrSize with one reader, its own slot's with several).
    void begin(int reader, std::int64_t bytesBefore, std::int64_t size, std::uint64_t startNs) {
        Slot& s = slots_[static_cast<std::size_t>(reader)];
        s.bytesBefore.store(bytesBefore, std::memory_order_relaxed);
        s.size.store(size, std::memory_order_relaxed);
        s.startNs.store(startNs, std::memory_order_relaxed);
        s.state.store(1, std::memory_order_release);
    }
    // The file was read to its end (or failed on its own): not cut.
    void end(int reader) { slots_[static_cast<std::size_t>(reader)].state.store(0, std::memory_order_relaxed); }
    // The interrupt cut the file off after `ns` of reading.
    void cut(int reader, std::uint64_t ns) {
        Slot& s = slots_[static_cast<std::size_t>(reader)];
        s.ns.store(ns, std::memory_order_relaxed);
        s.state.store(2, std::memory_order_release);
    }
    const Slot& slot(int reader) const { return slots_[static_cast<std::size_t>(reader)]; }

private:
    std::array<Slot, kMaxReaders> slots_{};
};

}  // namespace morvick
