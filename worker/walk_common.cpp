/*
 * Rules the walk frame applies to a directory: recording failures with the system's text,
 * reporting how the start directory opened, spotting the front end's own files, checking the
 * test's start directory against the survey's, and collecting subdirectories. Each failure is
 * tagged with the current phase and the reader's index.
 */
#include "platform/file_access.h"
#include "worker/work_core.h"

namespace morvick {

void TWorkThread::Core::recordFailure(const WalkReader& r, FailedOp op, std::string_view path, int code) {
    record.Failures.add(phase, op, path, code, platform::errorText(code), r.index);
}

bool TWorkThread::Core::opened(const WalkReader& r, const platform::DirectoryReader& reader) {
    // Only the first call stores StartOpen (0 when open, else the error) and notifies; a failed
    // open is still recorded as a failed list below.
    if (!startOpenTold) {
        // The first directory of the run is the start directory.
        startOpenTold = true;
        record.StartOpen.store(reader.isOpen() ? 0 : reader.error(), std::memory_order_release);
        notifyPhase();
    }
    if (reader.isOpen()) return true;
    recordFailure(r, FailedOp::List, reader.directoryText(), reader.error());
    return false;
}

bool TWorkThread::Core::ownFilesInSlow(const platform::DirectoryReader& reader) const {
    const std::optional<platform::DirIdentity> id = reader.identity();
    return id && options.ownFiles->inDirectory(*id);
}

bool TWorkThread::Core::isOwnFile(const platform::DirectoryReader& reader, const std::string& dir,
                                  std::string_view name) const {
    std::string path(dir);
    path.append(name);
    const std::optional<platform::DirIdentity> id =
        platform::fileIdentity(path, reader.handleForOpening(), dir.size());
    return id && options.ownFiles->isOwn(*id);
}

bool TWorkThread::Core::sameStartDirectory(const platform::DirectoryReader& reader) {
    // The survey stores the start identity and the test compares against it; an unknown identity
    // on either side passes, so a file system that gives none never stops the test.
    if (phase == WalkPhase::Survey) {
        surveyedStart = reader.identity();
        return true;
    }
    const std::optional<platform::DirIdentity> now = reader.identity();
    if (!surveyedStart || !now || *now == *surveyedStart) return true;
    // Code 0 with a text of its own, since no system error caused this.
    record.Failures.add(phase, FailedOp::List, reader.directoryText(), 0,
                        "the start directory is no longer the surveyed one: the share went away?");
    return false;
}

void TWorkThread::Core::checkListing(const WalkReader& r, platform::DirectoryReader& reader) {
    if (const int e = reader.takeListingError()) recordFailure(r, FailedOp::List, reader.directoryText(), e);
}

bool TWorkThread::Core::recordFailedEntry(const WalkReader& r, const std::string& dir, const platform::DirEntry& e) {
    std::string path(dir);
    path.append(e.name);
    recordFailure(r, FailedOp::Stat, path, e.error);
    return true;
}

bool TWorkThread::Core::collectSubdirectories(WalkReader& r, platform::DirectoryReader& reader,
                                              std::vector<std::string>& names) {
    for (const platform::DirEntry& e : reader.listSubdirectories()) {
        if (!checkpoint(r)) return false;
        if (failedEntry(r, reader.directoryText(), e)) continue;
        // Entering these would revisit this directory or its parent.
        if (e.name == "." || e.name == "..") continue;
        // A link is entered only when followsLink() allows it; plain subdirectories need no
        // look-up.
        if ((e.attributes & platform::kAttrLink) && !followsLink(r, reader, e.name)) continue;
        names.emplace_back(e.name);
    }
    checkListing(r, reader);
    return true;
}

}  // namespace morvick
