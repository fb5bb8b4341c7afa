#pragma once
// The options that make one host's run part of a fleet's: its shard of the
// tree (--shard I/N) and the run's name (--run-id). Each check gives the
// message for stderr (without the program's name), or "" when the value is
// sound.

#include <cstdint>
#include <string>
#include <string_view>

#include "worker/reader_figures.h"

namespace morvick::cli {

// The most shards a tree may be cut into.
inline constexpr std::uint32_t kMaxShards = 10000;
// The longest run id, in bytes.
inline constexpr std::size_t kMaxRunIdBytes = 64;

// "I/N" in decimal digits only, 0 <= I < N <= kMaxShards, into *part.
std::string parseShard(std::string_view text, ShardPart* part);

// 1 to kMaxRunIdBytes bytes of printable ASCII (space to tilde).
std::string checkRunId(std::string_view id);

}  // namespace morvick::cli
