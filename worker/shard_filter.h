#pragma once
// Which files of a directory belong to this host's shard of the tree
// (ShardPart): those whose path relative to the start directory, in UTF-8
// with "/" between its parts and none in front ("sub/dir/file.txt"), hashes
// with FNV-1a 64 to the shard's index modulo its count. The hash is the same
// on every host and system, so N hosts that each take one index share the
// tree between them with no file twice and none left out.
//
// Built once per directory listing: the directory's part of the path is
// hashed then, and each name only continues the hash. A whole run (count 1)
// hashes nothing at all.

#include <cstdint>
#include <string>
#include <string_view>

#include "worker/reader_figures.h"

namespace morvick {

inline constexpr std::uint64_t kFnv1a64Basis = 14695981039346656037ull;
inline constexpr std::uint64_t kFnv1a64Prime = 1099511628211ull;
// The name the reports give the hash by.
inline constexpr const char* kShardHashName = "fnv1a-64";

// FNV-1a 64 of `text`'s bytes, continuing from `hash` (the basis for a
// text of its own).
inline std::uint64_t fnv1a64(std::string_view text, std::uint64_t hash = kFnv1a64Basis) {
    for (unsigned char c : text) hash = (hash ^ c) * kFnv1a64Prime;
    return hash;
}

class ShardFilter {
public:
    // `directory` is the walk's directory text (ending in the separator),
    // `startDir` the run's start directory, which `directory` begins with.
    // On Windows both are UTF-8 with "\" between their parts, which the
    // hash reads as "/".
    ShardFilter(const ShardPart& part, const std::string& startDir, const std::string& directory);

    // True for a run that takes every file.
    bool whole() const { return whole_; }
    // True when the file `name` of this directory is the shard's.
    bool takes(std::string_view name) const {
        return whole_ || fnv1a64(name, directoryHash_) % count_ == index_;
    }

private:
    bool whole_;
    std::uint32_t index_;
    std::uint32_t count_;
    std::uint64_t directoryHash_ = kFnv1a64Basis;
};

}  // namespace morvick
