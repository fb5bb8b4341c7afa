#include "worker/interrupted_reads.h"

#include "platform/tick.h"
#include "worker/work_core.h"

namespace morvick {

std::vector<InterruptedFile> TWorkThread::interruptedFiles() const {
    std::vector<InterruptedFile> out;
    const Core& c = *core_;
    // A run that completed cut nothing off; one stopped, or taken as it
    // stands, has its files under way cut off there.
    if (c.record.State.load(std::memory_order_acquire) == RunState::Completed) return out;
    for (const auto& r : c.readers) {
        const InterruptedReads::Slot& s = c.interruptedReads.slot(r->index);
        const int state = s.state.load(std::memory_order_acquire);
        if (state == 0) continue;
        InterruptedFile f;
        f.size = s.size.load(std::memory_order_relaxed);
        const std::int64_t now = c.many ? r->slot.bytes.load(std::memory_order_relaxed)
                                        : c.record.PrSize.load(std::memory_order_relaxed);
        f.bytesRead = now - s.bytesBefore.load(std::memory_order_relaxed);
        if (state == 2) {
            f.ns = s.ns.load(std::memory_order_relaxed);
        } else {
            const std::uint64_t start = s.startNs.load(std::memory_order_relaxed);
            const std::uint64_t t = platform::monotonicNs();
            f.ns = t > start ? t - start : 0;
        }
        // The reader's item is its file: handed over before the open, and
        // left as it was once the walk stopped.
        if (c.many) {
            f.path = r->itemDir + r->itemFile;
        } else {
            std::string dir, file;
            c.record.currentItem(dir, file);
            f.path = dir + file;
        }
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace morvick
