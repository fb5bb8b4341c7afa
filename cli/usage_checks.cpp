#include "cli/usage_checks.h"

#include <charconv>
#include <vector>

#include "text/mask_list.h"
#include "worker/reader_figures.h"

namespace morvick::cli {

std::string usageProblem(const CliOptions& o, bool filesGiven, bool timelineGiven) {
    std::vector<std::string> masks;
    ParseMasks(o.maskText, masks);
    if (masks.empty()) return "--mask: no pattern given (patterns are separated by spaces or \";\")";
    if (filesGiven && o.filesPath.empty()) return "--files: an empty name names no file";
    if (timelineGiven && o.timelinePath.empty()) return "--timeline: an empty name names no file";
    return {};
}

std::string readersFromText(std::string_view text, int& readers) {
    // Parsed here rather than as an int by the option parser, whose message
    // for "x" or "4.5" would not say what is allowed.
    int n = 0;
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || ec != std::errc() || stop != end || n < 1 || n > kMaxReaders)
        return "--threads: '" + std::string(text) + "' is not a number of readers from 1 to " +
               std::to_string(kMaxReaders);
    readers = n;
    return {};
}

}  // namespace morvick::cli
