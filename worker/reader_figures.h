#pragma once
// How each reader of a run fared, and the span in which they all had work.
// With one reader there is one row, and the all-active span is the test's.

#include <cstdint>
#include <vector>

namespace morvick {

// The most readers a run may have.
inline constexpr int kMaxReaders = 256;

// One reader's share of the read test so far.
struct ReaderFigures {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    // Nanoseconds the reader spent with a file open (open to close), halts
    // left out.
    std::uint64_t busyNs = 0;
};

// The span during which every reader had work: from the latest reader's
// first file to the earliest reader's last, halts left out. `known` is false
// until every reader has started; a reader that never got a file leaves it
// false to the end (there was no such span).
struct AllActiveSpan {
    bool known = false;
    std::uint64_t ns = 0;
    std::int64_t bytes = 0;  // bytes read by all readers within the span
};

// A host's part of a sharded run: the files whose relative path hashes to
// `index` modulo `count`. The default takes every file.
struct ShardPart {
    std::uint32_t index = 0;
    std::uint32_t count = 1;
    bool whole() const { return count <= 1; }
};

}  // namespace morvick
