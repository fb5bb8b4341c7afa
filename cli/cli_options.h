#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "worker/reader_figures.h"

namespace morvick::cli {

struct CliOptions {
    std::string maskText = "*.*";
    bool recursive = true;
    bool cold = false;
    bool oneFileSystem = false;  // -x: stay on the start directory's device
    bool noFollow = false;       // -P: enter no link to a directory outside DIRECTORY
    bool json = false;
    bool quiet = false;
    std::string directory = ".";
    // Where the per-file log and the timeline go; empty for none.
    std::string filesPath;
    std::string timelinePath;
    bool history = false;  // append the run to the history file
    // How many readers share the walks (-j), 1 to kMaxReaders.
    int readers = 1;
    ShardPart shard;       // --shard I/N: this host's part of the tree
    std::optional<std::string> shardFrom;  // --shard auto: the launcher's variables it came from
    std::optional<std::string> runId;  // --run-id: the fleet's run this one is part of
    // --start-at: when the read test is to begin, by the system clock
    // (milliseconds since 1970, UTC).
    std::optional<std::int64_t> startAtMs;
    // --max-time: the run, survey included, ends after this many ms.
    std::optional<std::int64_t> maxTimeMs;
};

// Parsed options, or nullopt when the program ends here (help, version, or a
// usage error already reported on stderr); exitCode then says how: 0 for help
// and version, 2 for a usage error.
std::optional<CliOptions> parseCli(int argc, char** argv, int& exitCode);

}  // namespace morvick::cli
