// The survey: counts the files that each mask matches, their bytes, and the
// subdirectories, depth first in listing order. It reads no file.

#include "platform/directory_reader.h"
#include "platform/path_text.h"
#include "worker/work_core.h"

namespace morvick {

bool TWorkThread::Core::surveyDirectory(WalkReader& r, const std::string& directory, std::string& D,
                                        WalkPlace& place, std::vector<std::string>& subdirs) {
    return walkFrame(r, D, place, subdirs, [&](platform::DirectoryReader& reader) {
        // Only at the run's own start: body() passes StartDir itself.
        if (&directory == &StartDir && !sameStartDirectory(reader)) return false;
        const std::uint64_t here = SurveySizes::start(D);
        const bool ownHere = ownFilesIn(reader);
        const ShardFilter shard(options.shard, StartDir, D);
        for (const std::string& M : Masks) {
            if (D.size() + M.size() > platform::kMaxPatternLength) throw PathTooLongError(D + M);
            std::int64_t files = 0;
            std::int64_t bytes = 0;
            // A shard's listing asks no sizes: only its own files are stat'ed.
            for (const platform::DirEntry& e : reader.list(M, shard.whole())) {
                if (!checkpoint(r)) return false;
                if (failedEntry(r, D, e) || !isWalkFile(e)) continue;
                std::int64_t size;
                if (!surveyTakes(r, shard, reader, D, e, size)) continue;
                if (ownHere && isOwnFile(reader, D, e.name)) continue;
                // No Lock per file (work_core.h).
                setItem(r, D, e.name);
                ++files;
                bytes += size;
                r.surveyed->add(SurveySizes::of(here, e.name), size);
                findings.swapped.surveyed(SurveySizes::of(here, e.name), D, e.name);
            }
            {
                std::lock_guard g(Lock);
                ProgressRecord::add(record.TotalFiles, files);
                ProgressRecord::add(record.TotalSize, bytes);
                publishItemNow(r);  // exact with the totals
            }
            checkListing(r, reader);
        }
        return true;
    });
}

void TWorkThread::Core::Survey(WalkReader& r, const std::string& directory, const AncestorLink* up) {
    std::string D = directory;
    std::vector<std::string> subdirs;
    WalkPlace place(up);
    if (!surveyDirectory(r, directory, D, place, subdirs)) return;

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
        Survey(r, child, chain);
        if (control.cancelled()) return;
    }
}

}  // namespace morvick
