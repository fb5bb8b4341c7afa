#pragma once
// The read test reads a file once for each mask that it matches (matching
// ignores case, so "*.jpg *.JPG" matches every one twice), as the survey
// counts it: that stays. This tells the repeats apart, one directory at a
// time, so that the report can say how many files were read again.
// Worker-only. With a single mask nothing can repeat and nothing is kept.

#include <string>
#include <string_view>
#include <unordered_map>

namespace morvick {

class RepeatTally {
public:
    explicit RepeatTally(bool severalMasks) : on_(severalMasks) {}
    // How many times the directory's file `name` has now been read, this
    // one included; 1 whenever only one mask is in use.
    int note(std::string_view name) {
        if (!on_) return 1;
        return ++times_[std::string(name)];
    }

private:
    bool on_;
    std::unordered_map<std::string, int> times_;
};

}  // namespace morvick
