// The survey with one reader: counts the files that each mask matches, their
// bytes, and the subdirectories, depth first in listing order. It reads no
// file. The rules of one directory are the walk frame's (work_core.h).

#include "platform/directory_reader.h"
#include "platform/file_access.h"
#include "platform/path_text.h"
#include "worker/work_core.h"

namespace morvick {

void TWorkThread::Core::addSurveyed(WalkReader& r, SurveyTally& tally) {
    {
        std::lock_guard g(Lock);
        add(record.TotalFiles, tally.files);
        add(record.TotalSize, tally.bytes);
        publishItemNow(r);  // exact with the totals
    }
    tally.restart();
}

std::int64_t TWorkThread::Core::lookUpSize(const WalkReader& r, const std::string& D, std::string_view name,
                                           std::intptr_t directory) {
    std::string path(D);
    path.append(name);
    int error = 0;
    const std::int64_t size = platform::regularFileSize(path, directory, D.size(), &error);
    if (error != 0) recordFailure(r, FailedOp::Stat, path, error);
    return size;
}

void TWorkThread::Core::Survey(WalkReader& r, const std::string& directory, const AncestorLink* up, bool atStart) {
    std::string D = directory;
    std::vector<std::string> subdirs;
    WalkPlace place(up);
    const bool descend = walkFrame(r, atStart, D, place, subdirs, [&](platform::DirectoryReader& reader) {
        const std::uint64_t here = SurveySizes::start(D);
        SurveyTally tally;
        return eachSurveyFile(
            r, reader, D, false, tally,
            [&](const platform::DirEntry& e) {
                // A shard's listing gives no sizes: only its own files are
                // looked up.
                const std::int64_t size =
                    e.size >= 0 ? e.size : lookUpSize(r, D, e.name, reader.handleForOpening());
                if (size >= 0) countSurveyed(r, tally, D, here, e.name, size);
            },
            [] {});
    });
    if (!descend) return;

    const AncestorLink* chain = place.chain();
    std::string child;
    for (const std::string& name : subdirs) {
        if (!checkpoint(r)) return;
        // Counted as it is entered, so that a run stopped mid-survey reports
        // the directories it went into.
        {
            std::lock_guard g(Lock);
            ProgressRecord::add(record.TotalDirs, 1);
        }
        child.assign(D).append(name).push_back(platform::kDirSeparator);
        Survey(r, child, chain, false);
        if (control.cancelled()) return;
    }
}

}  // namespace morvick
