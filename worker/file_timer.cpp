// The file timer: one file of the read test, read whole in reads of 65,535
// bytes and timed on the monotonic clock from just after its open to just
// after its close, halts taken off; its open and close times, the look at the
// cache, a cold run's eviction, the maxima, the last file, the slowest files
// and the observer. The walk that calls it is read_walk.cpp.

#include "platform/cache_look.h"
#include "platform/directory_reader.h"
#include "platform/file_access.h"
#include "platform/path_text.h"
#include "platform/tick.h"
#include "worker/file_speed.h"
#include "worker/repeat_tally.h"
#include "worker/work_core.h"

namespace morvick {

// One body for both counts of readers, so that the one reader's has not a
// branch more than it needs.
template <bool Many>
bool TWorkThread::Core::timeFile(WalkReader& r, const std::string& path, std::int64_t listedSize,
                                 std::intptr_t directory, std::size_t nameAt) {
    // With several readers, each records into its own histograms (no
    // locked instruction), which are summed when read.
    const auto recordTime = [](FileTimeHistogram& h, std::uint64_t ns) { h.record(ns); };
    FileTimeHistogram& fileTimes = Many ? r.fileTimes : histogram;
    FileTimeHistogram& openTimes = Many ? r.openTimes : findings.openTimes;
    FileTimeHistogram& closeTimes = Many ? r.closeTimes : findings.closeTimes;
    // The halts to take off the file's time: the run's with one reader, the
    // reader's own with several.
    const auto halted = [&] { return Many ? r.haltedNs : control.haltedNs(); };
    // The listing's size where it gave one (-1: not asked for), else the open
    // file's; 0 for a file that cannot be opened and was listed without one.
    std::int64_t size = listedSize;
    // The file's first failure, for its observer.
    int failedCode = 0;
    FailedOp failedOp = FailedOp::Open;
    const auto fail = [&](FailedOp op, int code) {
        recordFailure(r, op, path, code);
        if (failedCode == 0) failedOp = op, failedCode = code ? code : -1;
    };
    if constexpr (Many) {
        latestReader.store(r.index, std::memory_order_relaxed);
        if (!r.begun) readerBegins(r);
    }
    // With several readers, only the latest one's file is the record's.
    const auto latest = [&] { return !Many || latestReader.load(std::memory_order_relaxed) == r.index; };
    record.CurSize.store(size < 0 ? 0 : size, std::memory_order_relaxed);
    platform::FileHandle file = platform::kNoFile;
    int openError = 0;
    bool lookupFailed = false;
    std::int64_t allocated = -1;
    std::uint64_t device = 0;
    // The open and the close on the same fine clock as the reads, each apart
    // from the file's time (which runs from just after the open).
    const std::uint64_t openStartNs = platform::monotonicNs();
    // A fault raised by the open call itself is a failed open like any
    // other, named with what it said.
    std::string raised;
    try {
        file = platform::openForReading(path, &openError, size < 0 ? &size : nullptr, directory, nameAt,
                                        &lookupFailed, &allocated, &device);
    } catch (const std::exception& e) {
        raised = *e.what() ? e.what() : "a fault with no text in the open";
    } catch (...) {
        raised = "a fault of unknown kind in the open";
    }
    if (!raised.empty()) {
        record.Failures.add(phase, FailedOp::Open, path, 0, raised, r.index);
        tellObserver(r, path, size < 0 ? 0 : size, 0, 0, FailedOp::Open, -1, 0, 0, raised);
        return countedBySurvey(r, path);
    }
    const std::uint64_t openedNs = platform::monotonicNs();
    const std::uint64_t openNs = openedNs - openStartNs;
    recordTime(openTimes, openNs);
    // A file that did not open gave no size: the survey's stands for it, so
    // that its failure is shown at the size that was not read.
    if (size < 0 && file == platform::kNoFile) size = surveyedSize(surveyKey(r, path)).value_or(0);
    if (size < 0) size = 0;
    if (size != listedSize && latest()) record.CurSize.store(size, std::memory_order_relaxed);
    // Something other than a file in its place since the listing is no
    // failure; it reads as zero bytes like any file that cannot be opened.
    // The open's look-up stands for the listing's stat where the listing
    // gave no size: its failure is recorded as a failed stat.
    if (lookupFailed) {
        fail(FailedOp::Stat, openError);
        tellObserver(r, path, size, 0, 0, failedOp, failedCode, openNs, 0);
        return countedBySurvey(r, path);
    }
    if (file != platform::kNoFile && skipsKernelFile(r, path, file, device)) return false;
    if (file == platform::kNoFile && openError != platform::kNotRegularFile)
        fail(FailedOp::Open, openError);
    if (file != platform::kNoFile) noteSparse(size, allocated);
    // Whether a system call came between the open and the first read.
    bool askedSystem = false;
    if (options.evictBeforeRead && file != platform::kNoFile) {
        int e = 0;
        if (!platform::dropCachedPages(file, &e) || !writeBackWhatStayed(file, size, &e)) fail(FailedOp::Evict, e);
        askedSystem = true;
    }
    // After the eviction, so a cold run shows whether it worked.
    if (options.lookAtCache && file != platform::kNoFile) askedSystem |= lookAtCache(r, file, size);

    if (latest()) record.CurRead.store(0, std::memory_order_relaxed);
    // One clock read at each end of the file, on the fine clock (and one
    // inside, where the close starts, for the close's own time). The open's
    // end serves as the start unless the system was asked something since:
    // a hot small file reads in a few microseconds, and a clock read here
    // costs a noticeable part of that.
    const std::uint64_t startNs = askedSystem ? platform::monotonicNs() : openedNs;
    r.readStart = startNs / 1000u;
    const std::uint64_t haltedBefore = halted();
    if (file != platform::kNoFile) interruptedReads.begin(r.index, readSoFar(r).bytes, size, startNs);
    bool cut = false;  // by an interrupt, before the file's end
    std::int64_t bytes = 0;
    // The size that the listing or the open gave: a read that reaches it
    // needs no second system read to tell the end (platform::readFile).
    std::int64_t left = size;
    // A file that could not be opened reads as failing at once, with nothing
    // more to record.
    while (file != platform::kNoFile) {
        if (!checkpoint(r)) {
            cut = true;
            break;
        }
        int readError = 0;
        const std::int64_t n =
            platform::readFile(file, r.buffer.get(), kReadSize, &readError, left < 0 ? 0 : left);
        if (n > 0) {
            bytes += n;
            left -= n;
            if constexpr (!Many) {
                ProgressRecord::add(record.CurRead, n);
                ProgressRecord::add(record.PrSize, n);
            } else {
                if (latest()) record.CurRead.store(bytes, std::memory_order_relaxed);
                ProgressRecord::addShared(record.PrSize, n);
                ReaderSlot::add(r.slot.bytes, n);
            }
        }
        if (readError != 0) {
            // Not the end of the file, however short the read: what came in
            // stays counted, and the rest of the file is lost to the figures.
            fail(FailedOp::Read, readError);
            break;
        }
        if (n != kReadSize) break;
    }
    std::uint64_t closeNs = 0;
    std::uint64_t endNs;
    if (file != platform::kNoFile) {
        const std::uint64_t closeStartNs = platform::monotonicNs();
        int closeError = 0;
        const bool closed = platform::closeFile(file, &closeError);
        endNs = platform::monotonicNs();
        closeNs = endNs - closeStartNs;
        recordTime(closeTimes, closeNs);
        // A share may say only here that the data did not all come.
        if (!closed) fail(FailedOp::Close, closeError);
        noteChanged(r, path, size, bytes, failedCode == 0 && !stopped());
    } else {
        endNs = platform::monotonicNs();
    }
    const std::uint64_t haltedNs = halted() - haltedBefore;
    const std::uint64_t span = endNs - startNs;
    const std::uint64_t activeNs = span > haltedNs ? span - haltedNs : 0;
    // No whole file: neither processed, nor timed, nor among the maxima.
    if (file != platform::kNoFile && (cut || stopped())) {
        interruptedReads.cut(r.index, activeNs);
        return false;
    }
    if (file != platform::kNoFile) interruptedReads.end(r.index);
    // The maxima first: a front end that sees this file as the last one
    // then sees it in the maxima too.
    if constexpr (Many) noteMaximaShared(activeNs, bytes);
    else noteMaxima(activeNs, bytes);
    // No Lock: the record's last file is lock-free (progress_record.h).
    const LastFileTiming last{r.readStart, endNs / 1000u, size, activeNs / 1000u, bytes};
    if constexpr (Many) {
        record.setLastFileShared(last);
        // Open to close: the file's time runs from the open's end.
        ReaderSlot::add(r.slot.busyNs, openNs + activeNs);
    } else {
        record.setLastFile(last);
    }
    recordTime(fileTimes, activeNs);
    // Only files read whole: a failed one's figures are not a read's, and
    // the failures are listed apart.
    if (failedCode == 0 && file != platform::kNoFile) findings.slowest.offer(path, size, bytes, activeNs);
    tellObserver(r, path, size, bytes, file == platform::kNoFile ? 0 : activeNs, failedOp, failedCode, openNs,
                 closeNs);
    return file != platform::kNoFile || countedBySurvey(r, path);
}

bool TWorkThread::Core::TimeFileRead(WalkReader& r, const std::string& path, std::int64_t listedSize,
                                     std::intptr_t directory, std::size_t nameAt) {
    return many ? timeFile<true>(r, path, listedSize, directory, nameAt)
                : timeFile<false>(r, path, listedSize, directory, nameAt);
}

void TWorkThread::Core::tellObserver(const WalkReader& r, const std::string& path, std::int64_t size, std::int64_t bytes,
                                     std::uint64_t ns, FailedOp op, int code, std::uint64_t openNs,
                                     std::uint64_t closeNs, std::string_view error) {
    if (!options.fileObserver) return;
    FileOutcome f{path, size, bytes, ns, code != 0, op, {}};
    f.openNs = openNs;
    f.closeNs = closeNs;
    f.reader = r.index;
    std::string text;
    if (code != 0) {
        text = error.empty() ? platform::errorText(code < 0 ? 0 : code) : std::string(error);
        f.error = text;
    }
    // Several readers take turns at the observer, which then has one caller
    // at a time. Its waits stay in the test's time: the other readers go on.
    if (many) {
        std::lock_guard g(observerMutex);
        options.fileObserver->fileDone(f);
        return;
    }
    // Outside the test's time, as a halt is: an observer that waits (a full
    // queue of a log's rows) holds up the run, not the reading.
    if (!options.fileObserver->mayWait()) {
        options.fileObserver->fileDone(f);
        return;
    }
    const std::uint64_t from = platform::monotonicNs();
    options.fileObserver->fileDone(f);
    observerNs.store(observerNs.load(std::memory_order_relaxed) + (platform::monotonicNs() - from),
                     std::memory_order_relaxed);
}

bool TWorkThread::Core::lookAtCache(WalkReader& r, platform::FileHandle file, std::int64_t size) {
    // The first small files are looked at each, like the large ones; after
    // them one in kCacheSampleEvery, which then stands for all the rest.
    const bool sampled = size < kCacheAlwaysLook && r.smallFilesSeen++ >= kCacheSmallFilesEach;
    if (sampled) {
        add(findings.cacheSmall.allBytes, size);
        if ((r.smallFilesSeen - kCacheSmallFilesEach - 1) % kCacheSampleEvery != 0) {
            findings.cacheSampled.store(true, std::memory_order_relaxed);
            return false;
        }
    }
    std::int64_t cached = 0;
    platform::CacheLook how = platform::CacheLook::Unavailable;
    int e = 0;
    // A large file is looked at in kCacheRanges ranges spread over it, each
    // kCacheRangeBytes long, which stand for the whole file.
    const bool inRanges = size >= kCacheAlwaysLook;
    const std::int64_t ranges = inRanges ? kCacheRanges : 1;
    const std::int64_t length = inRanges ? kCacheRangeBytes : size;
    for (std::int64_t i = 0; i < ranges; ++i) {
        // Evenly spread, from the start to within a range of the end, each
        // offset rounded down to a multiple of the range's length, so of any
        // page size (the mapping of the mincore fallback needs that).
        const std::int64_t offset = inRanges ? (size - length) / (ranges - 1) * i / length * length : 0;
        std::int64_t found = 0;
        if (!platform::cachedBytes(file, offset, length, &found, &how, &e)) {
            // No way to look at all is no failed look.
            if (e != 0) add(findings.cacheUnknownFiles, 1);
            return true;
        }
        cached += found;
    }
    if (inRanges) {
        cached = static_cast<std::int64_t>(static_cast<double>(cached) / static_cast<double>(ranges * length) *
                                           static_cast<double>(size));
        findings.cacheLargeSampled.store(true, std::memory_order_relaxed);
    }
    RunFindings::CacheGroup& g = sampled ? findings.cacheSmall : findings.cacheLarge;
    add(g.files, 1);
    add(g.bytes, size);
    add(g.cached, cached);
    findings.cacheMethod.store(static_cast<int>(how), std::memory_order_relaxed);
    return true;
}

void TWorkThread::Core::noteSparse(std::int64_t size, std::int64_t allocated) {
    if (allocated < 0 || size - allocated < kSparseShortfall || allocated * 2 >= size) return;
    add(findings.sparseFiles, 1);
    add(findings.sparseBytes, size);
}

void TWorkThread::Core::noteMaxima(std::uint64_t activeNs, std::int64_t bytes) {
    if (activeNs > record.MaxFileNs.load(std::memory_order_relaxed))
        record.MaxFileNs.store(activeNs, std::memory_order_relaxed);
    const std::uint64_t us = activeNs / 1000u;
    if (us == 0) return;
    const std::int64_t speed = bytesPerMs(bytes, us);
    if (speed > record.MaxSpeed.load(std::memory_order_relaxed)) record.MaxSpeed.store(speed, std::memory_order_relaxed);
}

void TWorkThread::Core::noteMaximaShared(std::uint64_t activeNs, std::int64_t bytes) {
    for (std::uint64_t m = record.MaxFileNs.load(std::memory_order_relaxed);
         activeNs > m && !record.MaxFileNs.compare_exchange_weak(m, activeNs, std::memory_order_relaxed);) {
    }
    const std::uint64_t us = activeNs / 1000u;
    if (us == 0) return;
    const std::int64_t speed = bytesPerMs(bytes, us);
    for (std::int64_t m = record.MaxSpeed.load(std::memory_order_relaxed);
         speed > m && !record.MaxSpeed.compare_exchange_weak(m, speed, std::memory_order_relaxed);) {
    }
}

}  // namespace morvick
