/*
 * Names links to directories that lead out of the start directory's real path and tallies what the
 * read test read below them. followsLink resolves each listed link against realStart(), notes the
 * outside ones in LinksOut, and, unless they are followed, counts them as directories not entered.
 * creditLinksOut later hands note()'s kept links the files and bytes read in a directory, measured
 * as the difference of two readSoFar() snapshots.
 */
#include "worker/links_out.h"

#include "platform/real_path.h"
#include "worker/work_core.h"

namespace morvick {

void LinksOut::note(bool survey, std::string_view linkDir, std::string target) {
    std::lock_guard g(mutex_);
    // A link already kept is neither counted nor kept twice.
    bool known = false;
    for (const LinkOut& l : kept_)
        if (l.path == linkDir) known = true;
    if (known) return;
    if (!survey && kept_.size() >= kKept) return;  // may be among the survey's unnamed ones
    count_.fetch_add(1, std::memory_order_relaxed);
    if (kept_.size() >= kKept) return;
    kept_.push_back({std::string(linkDir), std::move(target), 0, 0});
    // Set only after a push, so credit() can skip the lock while nothing is kept.
    any_.store(true, std::memory_order_release);
}

void LinksOut::credit(std::string_view dir, std::int64_t files, std::int64_t bytes) {
    if (!any_.load(std::memory_order_acquire) || (files == 0 && bytes == 0)) return;
    std::lock_guard g(mutex_);
    for (LinkOut& l : kept_)
        if (dir.substr(0, l.path.size()) == l.path) {
            l.files += files;
            l.bytes += bytes;
        }
}

std::vector<LinkOut> LinksOut::keptCopy() const {
    std::lock_guard g(mutex_);
    std::vector<LinkOut> out = kept_;
    for (LinkOut& l : out)
        if (l.path.size() > 1) l.path.pop_back();
    return out;
}

const std::string& TWorkThread::Core::realStart() {
    // Resolved once for all readers; a failure leaves it empty, which makes every link followed.
    std::call_once(realStartOnce, [&] {
        if (!platform::realDirectory(StartDir, realStartDir)) realStartDir.clear();
    });
    return realStartDir;
}

bool TWorkThread::Core::followsLink(const WalkReader&, const platform::DirectoryReader& reader,
                                    std::string_view name) {
    if (!Recursive) return true;
    std::string path = reader.directoryText();
    path.append(name);
    std::string target;
    // Gone since the listing, or leading nowhere: the walk's open says so.
    if (!platform::realDirectory(path, target)) return true;
    const std::string& start = realStart();
    if (start.empty() || platform::isWithinDirectory(target, start)) return true;
    // Directory text, so credit()'s prefix match holds.
    path.push_back(platform::kDirSeparator);
    const bool survey = phase == WalkPhase::Survey;
    findings.linksOut.note(survey, path, std::move(target));
    if (options.followLinksOut) return true;
    // Counted as a loop is: a subdirectory, not entered.
    if (survey) {
        std::lock_guard g(Lock);
        add(record.TotalDirs, 1);
    } else {
        add(record.PrDirs, 1);
    }
    return false;
}

TWorkThread::Core::ReadSoFar TWorkThread::Core::readSoFar(const WalkReader& r) const {
    if (many)
        return {r.slot.files.load(std::memory_order_relaxed), r.slot.bytes.load(std::memory_order_relaxed)};
    return {record.PrFiles.load(std::memory_order_relaxed), record.PrSize.load(std::memory_order_relaxed)};
}

void TWorkThread::Core::creditLinksOut(const WalkReader& r, std::string_view dir, ReadSoFar before) {
    // With several readers, the reader's own slot, so other readers' reads meanwhile are not
    // credited here.
    const ReadSoFar now = readSoFar(r);
    findings.linksOut.credit(dir, now.files - before.files, now.bytes - before.bytes);
}

}  // namespace morvick
