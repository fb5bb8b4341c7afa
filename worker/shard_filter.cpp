#include "worker/shard_filter.h"

#include "platform/path_text.h"

namespace morvick {

ShardFilter::ShardFilter(const ShardPart& part, const std::string& startDir, const std::string& directory)
    : whole_(part.whole()), index_(part.index), count_(part.count == 0 ? 1 : part.count) {
    if (whole_) return;
    // The start directory's text as the walk extends it, with its separator.
    std::size_t from = startDir.size();
    if (startDir.empty() || startDir.back() != platform::kDirSeparator) ++from;
    if (from >= directory.size()) return;  // the start directory itself
    std::uint64_t h = kFnv1a64Basis;
    for (std::size_t i = from; i < directory.size(); ++i) {
        const char c = directory[i] == platform::kDirSeparator ? '/' : directory[i];
        h = fnv1a64(std::string_view(&c, 1), h);
    }
    directoryHash_ = h;
}

}  // namespace morvick
