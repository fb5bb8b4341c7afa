// The read test: the survey's walk again, reading every counted file whole in
// reads of 65,535 bytes and timing each file on the monotonic clock from just
// after its open to just after its close, halts taken off.

#include "platform/directory_reader.h"
#include "platform/file_access.h"
#include "platform/path_text.h"
#include "platform/tick.h"
#include "worker/file_speed.h"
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
                if (failedEntry(D, e) || !isWalkFile(e)) continue;
                std::lock_guard g(Lock);
                record.CurSize.store(e.size, std::memory_order_relaxed);
                record.setCurrentItem(D, e.name);
                path.assign(D).append(e.name);
                if (TimeFileRead(path, e.size)) ProgressRecord::add(record.PrFiles, 1);
                if (control.cancelled()) return false;
            }
            checkListing(reader);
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
    int openError = 0;
    try {
        file = platform::openForReading(path, &openError);
    } catch (...) {
        return false;
    }
    // Something other than a file in its place since the listing is no
    // failure; it reads as zero bytes like any file that cannot be opened.
    if (file == platform::kNoFile && openError != platform::kNotRegularFile)
        recordFailure(FailedOp::Open, path, openError);
    if (options.evictBeforeRead && file != platform::kNoFile) {
        int e = 0;
        if (!platform::dropCachedPages(file, &e)) recordFailure(FailedOp::Evict, path, e);
    }

    record.CurRead.store(0, std::memory_order_relaxed);
    const std::uint64_t startNs = platform::monotonicNs();
    ReadStart = startNs / 1000u;
    const std::uint64_t haltedBefore = control.haltedNs();
    std::int64_t bytes = 0;
    // A file that could not be opened reads as failing at once, with nothing
    // more to record.
    while (file != platform::kNoFile) {
        if (!control.checkpoint()) break;
        int readError = 0;
        const std::int64_t n = platform::readFile(file, Buffer.get(), kReadSize, &readError);
        if (n > 0) {
            bytes += n;
            ProgressRecord::add(record.CurRead, n);
            ProgressRecord::add(record.PrSize, n);
        }
        if (readError != 0) {
            // Not the end of the file, however short the read: what came in
            // stays counted, and the rest of the file is lost to the figures.
            recordFailure(FailedOp::Read, path, readError);
            break;
        }
        if (n != kReadSize) break;
    }
    platform::closeFile(file);
    const std::uint64_t endNs = platform::monotonicNs();
    const std::uint64_t halted = control.haltedNs() - haltedBefore;
    const std::uint64_t span = endNs - startNs;
    const std::uint64_t activeNs = span > halted ? span - halted : 0;
    // The maxima first: a front end that sees this file as the last one
    // then sees it in the maxima too.
    noteMaxima(activeNs, bytes);
    {
        std::lock_guard g(Lock);
        record.setLastFile(LastFileTiming{ReadStart, endNs / 1000u, listedSize, activeNs / 1000u, bytes});
    }
    histogram.record(activeNs);
    return true;
}

void TWorkThread::Core::noteMaxima(std::uint64_t activeNs, std::int64_t bytes) {
    if (activeNs > record.MaxFileNs.load(std::memory_order_relaxed))
        record.MaxFileNs.store(activeNs, std::memory_order_relaxed);
    const std::uint64_t us = activeNs / 1000u;
    if (us == 0) return;
    const std::int64_t speed = bytesPerMs(bytes, us);
    if (speed > record.MaxSpeed.load(std::memory_order_relaxed)) record.MaxSpeed.store(speed, std::memory_order_relaxed);
}

}  // namespace morvick
