#pragma once
// Files swapped between the walks: surveyed files that the read test did not
// find (removed or renamed since), and files that the test read but the
// survey had not counted (made or renamed since). Neither is a failure, but
// the figures are then not those of the surveyed tree, and a report says so.
//
// The test's files that the survey had not counted are named as they come.
// A surveyed file that the test never met leaves no trace of its own: its
// count is what the survey counted less what the test met of it, and its
// name is known for the first kNamedFiles files of the survey, which keeps
// their paths (a bounded part of the tree; the rest is counted only).
//
// The survey adds and then the read test finds, each from the run's readers
// (several at once when there are several); any thread may read the counts.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace morvick {

class SwappedFiles {
public:
    static constexpr std::size_t kKept = 1000;
    static constexpr std::size_t kNamedFiles = 100'000;

    // The survey counted the file at `dir` + `name` (path hash `key`, as
    // SurveySizes makes it).
    void surveyed(std::uint64_t key, std::string_view dir, std::string_view name);
    // The read test met a file the survey had counted (key), or one it had
    // not counted (path).
    void found(std::uint64_t key);
    void notSurveyed(std::string_view path);

    std::int64_t notSurveyedCount() const { return notSurveyed_.load(std::memory_order_relaxed); }
    std::vector<std::string> notSurveyedKept() const;
    // Of the named surveyed files, those the test did not meet, in the
    // survey's order, at most kKept.
    std::vector<std::string> notFoundNamed() const;

private:
    struct Named {
        std::uint64_t key;
        std::string path;
        std::unique_ptr<std::atomic<bool>> met;
    };
    void sealLocked() const;

    std::atomic<std::int64_t> notSurveyed_{0};
    std::atomic<bool> full_{false};  // kNamedFiles are kept: the survey's adds cost nothing more
    mutable std::mutex mutex_;
    std::vector<std::string> notSurveyedKept_;
    mutable std::vector<Named> named_;  // in the survey's order
    mutable std::vector<std::pair<std::uint64_t, std::size_t>> byKey_;  // sorted, made at the first find
    mutable bool sealed_ = false;
    // Set once byKey_ is made: finds then read it without the mutex.
    mutable std::atomic<bool> sealedFlag_{false};
};

}  // namespace morvick
