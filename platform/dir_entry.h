#pragma once
// One entry of a directory listing, as the walks see it.

#include <cstdint>
#include <string_view>

namespace morvick::platform {

inline constexpr std::uint32_t kAttrVolumeLabel = 8;
inline constexpr std::uint32_t kAttrDirectory = 16;

struct DirEntry {
    // Raw bytes of the name, never re-encoded. Points into the listing's own
    // storage and stays valid only until the listing moves to the next entry.
    std::string_view name;
    std::uint32_t attributes = 0;  // kAttrDirectory for a directory, 0 for a file
    std::int64_t size = 0;         // whole size in bytes; 0 for a directory
};

// Identity of a directory on its volume, used to stop walks that a link leads
// back into one of their own ancestors.
struct DirIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const DirIdentity&) const = default;
};

}  // namespace morvick::platform
