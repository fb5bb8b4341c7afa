#include "cli/usage_checks.h"

#include <vector>

#include "text/mask_list.h"

namespace morvick::cli {

std::string usageProblem(const CliOptions& o, bool filesGiven, bool timelineGiven) {
    std::vector<std::string> masks;
    ParseMasks(o.maskText, masks);
    if (masks.empty()) return "--mask: no pattern given (patterns are separated by spaces or \";\")";
    if (filesGiven && o.filesPath.empty()) return "--files: an empty name names no file";
    if (timelineGiven && o.timelinePath.empty()) return "--timeline: an empty name names no file";
    return {};
}

}  // namespace morvick::cli
