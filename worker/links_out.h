#pragma once
// Links to directories that lead out of the start directory: the walks enter
// what the listing calls a directory, so such a link brings another tree's
// files into the figures (a local folder, another share). Each is named, with
// the files and bytes the read test read below it, so that a report says
// which part of its figures came from outside; and a run that does not follow
// them counts each as a subdirectory not entered, as a loop is.
//
// The survey notes the links it meets; the read test credits each directory's
// reads to the links it lies below, and notes a link the survey did not meet
// while there is room. The run's readers note and credit (several at once
// when there are several); any thread may read at any time.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvick {

struct LinkOut {
    std::string path;    // the link, as the walk met it (no final separator)
    std::string target;  // the directory it leads to, every link followed
    std::int64_t files = 0, bytes = 0;  // read by the test below it
};

class LinksOut {
public:
    static constexpr std::size_t kKept = 100;

    // `linkDir`: the link's path as directory text (with its separator).
    // The survey's notes are counted; the test's only when the survey did
    // not meet the link and there is room to name it.
    void note(bool survey, std::string_view linkDir, std::string target);
    // The read test read `files` and `bytes` in directory `dir` (directory
    // text): added to every named link it lies below. Free while no link is
    // named.
    void credit(std::string_view dir, std::int64_t files, std::int64_t bytes);

    // Every link out met, named or not.
    std::int64_t count() const { return count_.load(std::memory_order_relaxed); }
    // The first kKept, in the order they were met.
    std::vector<LinkOut> keptCopy() const;

private:
    std::atomic<std::int64_t> count_{0};
    std::atomic<bool> any_{false};
    mutable std::mutex mutex_;
    std::vector<LinkOut> kept_;  // path held as directory text here
};

}  // namespace morvick
