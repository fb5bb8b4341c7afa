#include "platform/file_access.h"
#include "worker/work_core.h"

namespace morvick {

void TWorkThread::Core::recordFailure(FailedOp op, std::string_view path, int code) {
    record.Failures.add(phase, op, path, code, platform::errorText(code));
}

bool TWorkThread::Core::opened(const platform::DirectoryReader& reader) {
    if (!startOpenTold) {
        // The first directory of the run is the start directory.
        startOpenTold = true;
        record.StartOpen.store(reader.isOpen() ? 0 : reader.error(), std::memory_order_release);
        notifyPhase();
    }
    if (reader.isOpen()) return true;
    recordFailure(FailedOp::List, reader.directoryText(), reader.error());
    return false;
}

void TWorkThread::Core::checkListing(platform::DirectoryReader& reader) {
    if (const int e = reader.takeListingError()) recordFailure(FailedOp::List, reader.directoryText(), e);
}

bool TWorkThread::Core::recordFailedEntry(const std::string& dir, const platform::DirEntry& e) {
    std::string path(dir);
    path.append(e.name);
    recordFailure(FailedOp::Stat, path, e.error);
    return true;
}

bool TWorkThread::Core::collectSubdirectories(platform::DirectoryReader& reader, std::vector<std::string>& names) {
    for (const platform::DirEntry& e : reader.listSubdirectories()) {
        if (!checkpoint()) return false;
        if (failedEntry(reader.directoryText(), e)) continue;
        if (e.name == "." || e.name == "..") continue;
        names.emplace_back(e.name);
    }
    checkListing(reader);
    return true;
}

}  // namespace morvick
