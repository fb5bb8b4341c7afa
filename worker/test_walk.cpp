// The read test: the survey's walk again, reading every counted file whole in
// reads of 65,535 bytes and timing each file from just after its open to just
// after its close.

#include "platform/directory_reader.h"
#include "platform/file_access.h"
#include "platform/path_text.h"
#include "platform/tick.h"
#include "worker/work_core.h"

namespace morvick {

void TWorkThread::Core::Test(const std::string& directory, const AncestorLink* up) {
    std::string D = directory;
    std::vector<std::string> subdirs;
    WalkPlace place(up);
    const bool descend = walkFrame(D, place, subdirs, [&](platform::DirectoryReader& reader) {
        std::string path;
        const std::intptr_t here = reader.handleForOpening();
        for (const std::string& M : Masks) {
            // No sizes from the listing: the open looks the file up anyway
            // (to refuse what is not a regular file) and gives the size.
            for (const platform::DirEntry& e : reader.list(M, false)) {
                if (!checkpoint()) return false;
                if (!isWalkFile(e)) continue;
                // No Lock per file (work_core.h).
                record.setCurrentItem(D, e.name);
                path.assign(D).append(e.name);
                if (TimeFileRead(path, e.size, here, D.size())) ProgressRecord::add(record.PrFiles, 1);
                if (control.cancelled()) return false;
            }
            record.publishCurrentItem();
        }
        return true;
    });
    if (!descend) return;

    const AncestorLink* chain = place.chain();
    std::string child;
    for (const std::string& name : subdirs) {
        if (!control.checkpoint()) return;
        child.assign(D).append(name).push_back(platform::kDirSeparator);
        Test(child, chain);
        if (control.cancelled()) return;
        ProgressRecord::add(record.PrDirs, 1);
    }
}

bool TWorkThread::Core::TimeFileRead(const std::string& path, std::int64_t listedSize, std::intptr_t directory,
                                     std::size_t nameAt) {
    // The listing's size where it gave one (-1: not asked for), else the open
    // file's; 0 for a file that cannot be opened and was listed without one.
    std::int64_t size = listedSize;
    record.CurSize.store(size < 0 ? 0 : size, std::memory_order_relaxed);
    platform::FileHandle file;
    try {
        file = platform::openForReading(path, nullptr, size < 0 ? &size : nullptr, directory, nameAt);
    } catch (...) {
        return false;
    }
    if (size < 0) size = 0;
    if (size != listedSize) record.CurSize.store(size, std::memory_order_relaxed);
    if (options.evictBeforeRead) platform::dropCachedPages(file);

    record.CurRead.store(0, std::memory_order_relaxed);
    const std::uint64_t startNs = platform::monotonicNs();
    ReadStart = platform::tickAt(startNs);
    const std::uint64_t haltedBefore = control.haltedNs();
    // The size that the listing or the open gave: a read that reaches it
    // needs no second system read to tell the end (platform::readFile).
    std::int64_t left = size;
    for (;;) {
        if (!checkpoint()) break;
        // A file that could not be opened reads as failing at once.
        const std::int64_t n =
            file == platform::kNoFile ? -1 : platform::readFile(file, Buffer.get(), kReadSize, left < 0 ? 0 : left);
        if (n > 0) left -= n;
        if (n >= 0) {
            ProgressRecord::add(record.CurRead, n);
            ProgressRecord::add(record.PrSize, n);
        }
        if (n != kReadSize) break;
    }
    platform::closeFile(file);
    const std::uint64_t endNs = platform::monotonicNs();
    const std::uint64_t endTick = platform::tickAt(endNs);
    record.setLastFile(LastFileTiming{ReadStart, endTick, size});
    const std::uint64_t halted = control.haltedNs() - haltedBefore;
    const std::uint64_t span = endNs - startNs;
    histogram.record(span > halted ? span - halted : 0);
    return true;
}

}  // namespace morvick
