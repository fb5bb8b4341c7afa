// The read test with one reader: the survey's walk again, in the same order,
// reading every counted file (file_timer.cpp) as its listing yields it. The
// rules of one directory are the walk frame's (work_core.h); the pool
// (parallel_walk.cpp) reads its batches with readListedFile too.

#include "platform/directory_reader.h"
#include "platform/path_text.h"
#include "worker/work_core.h"

namespace morvick {

bool TWorkThread::Core::readListedFile(WalkReader& r, const std::string& D, std::string_view name,
                                       std::int64_t listedSize, int times, std::intptr_t directory,
                                       std::string& path) {
    // No Lock per file (work_core.h). Handed over before the open whatever
    // the readers did: an open or read that does not return must be seen to
    // wait on this file, not on one a reader was shown before. One small
    // lock a file, beside an open, a look-up, a read and a close. With
    // several readers, the item shown is the one whose file started latest.
    setItem(r, D, name);
    publishItemNow(r);
    path.assign(D).append(name);
    // This reader's bytes alone (with one reader, the record's).
    std::atomic<std::int64_t>& readBytes = many ? r.slot.bytes : record.PrSize;
    const std::int64_t bytesBefore = readBytes.load(std::memory_order_relaxed);
    if (TimeFileRead(r, path, listedSize, directory, D.size())) {
        add(record.PrFiles, 1);
        if (many) ReaderSlot::add(r.slot.files, 1);
    }
    if (times > 1) {
        if (times == 2) add(findings.repeatedFiles, 1);
        add(findings.repeatedBytes, readBytes.load(std::memory_order_relaxed) - bytesBefore);
    }
    return !stopped();
}

void TWorkThread::Core::Test(WalkReader& r, const std::string& directory, const AncestorLink* up, bool atStart) {
    std::string D = directory;
    std::vector<std::string> subdirs;
    WalkPlace place(up);
    const bool descend = walkFrame(r, atStart, D, place, subdirs, [&](platform::DirectoryReader& reader) {
        std::string path;
        const std::intptr_t here = reader.handleForOpening();
        const ReadSoFar before = readSoFar(r);
        // This directory's files are all read before the walk descends.
        r.testDirHash = SurveySizes::start(D);
        r.testDirLength = D.size();
        if (!eachTestFile(
                r, reader, D,
                [&](const platform::DirEntry& e, int times) {
                    return readListedFile(r, D, e.name, e.size, times, here, path);
                },
                [&] { publishItemNow(r); }))
            return false;
        creditLinksOut(r, D, before);
        return true;
    });
    if (!descend) return;

    const AncestorLink* chain = place.chain();
    std::string child;
    for (const std::string& name : subdirs) {
        if (!checkpoint(r)) return;
        child.assign(D).append(name).push_back(platform::kDirSeparator);
        Test(r, child, chain, false);
        if (control.cancelled()) return;
        ProgressRecord::add(record.PrDirs, 1);
    }
}

void TWorkThread::Core::uncountOwnFile(const std::string& dir, std::string_view name) {
    const std::optional<std::int64_t> size = surveyedSize(SurveySizes::of(SurveySizes::start(dir), name));
    if (!size) return;
    std::lock_guard g(Lock);
    ProgressRecord::add(record.TotalFiles, -1);
    ProgressRecord::add(record.TotalSize, -*size);
}

bool TWorkThread::Core::countedBySurvey(const WalkReader& r, const std::string& path) {
    return surveyedSize(surveyKey(r, path)).has_value();
}

void TWorkThread::Core::noteChanged(const WalkReader& r, const std::string& path, std::int64_t openSize, std::int64_t bytes,
                                    bool readWhole) {
    // Asked of every file that opened, so that the finds keep the walk's order.
    const std::optional<std::int64_t> surveyedThen = surveyedSize(surveyKey(r, path));
    if (!surveyedThen) findings.swapped.notSurveyed(path);
    const std::int64_t then = surveyedThen.value_or(openSize);
    if (readWhole && bytes != then) findings.changed.add(path, then, bytes);
}

}  // namespace morvick
