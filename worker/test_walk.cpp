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
        for (const std::string& M : Masks) {
            for (const platform::DirEntry& e : reader.list(M)) {
                if (!control.checkpoint()) return false;
                if (!isWalkFile(e)) continue;
                std::lock_guard g(Lock);
                record.CurSize.store(e.size, std::memory_order_relaxed);
                record.setCurrentItem(D, e.name);
                path.assign(D).append(e.name);
                if (TimeFileRead(path, e.size)) ProgressRecord::add(record.PrFiles, 1);
                if (control.cancelled()) return false;
            }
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

bool TWorkThread::Core::TimeFileRead(const std::string& path, std::int64_t listedSize) {
    platform::FileHandle file;
    try {
        file = platform::openForReading(path);
    } catch (...) {
        return false;
    }
    if (options.evictBeforeRead) platform::dropCachedPages(file);

    record.CurRead.store(0, std::memory_order_relaxed);
    ReadStart = platform::tickMs();
    const std::uint64_t startNs = platform::monotonicNs();
    const std::uint64_t haltedBefore = control.haltedNs();
    for (;;) {
        if (!control.checkpoint()) break;
        // A file that could not be opened reads as failing at once.
        const std::int64_t n = file == platform::kNoFile ? -1 : platform::readFile(file, Buffer.get(), kReadSize);
        if (n >= 0) {
            ProgressRecord::add(record.CurRead, n);
            ProgressRecord::add(record.PrSize, n);
        }
        if (n != kReadSize) break;
    }
    platform::closeFile(file);
    const std::uint64_t endTick = platform::tickMs();
    const std::uint64_t endNs = platform::monotonicNs();
    {
        std::lock_guard g(Lock);
        record.setLastFile(LastFileTiming{ReadStart, endTick, listedSize});
    }
    const std::uint64_t halted = control.haltedNs() - haltedBefore;
    const std::uint64_t span = endNs - startNs;
    histogram.record(span > halted ? span - halted : 0);
    return true;
}

}  // namespace morvick
