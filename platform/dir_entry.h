#pragma once
// One entry of a directory listing, as the walks see it.

#include <cstdint>
#include <string_view>

namespace morvick::platform {

inline constexpr std::uint32_t kAttrVolumeLabel = 8;
inline constexpr std::uint32_t kAttrDirectory = 16;
// The entry is a link to what it is typed as (the type follows the link): a
// symbolic link on POSIX, a reparse point (a link or a junction) on Windows,
// which gives this bit itself.
inline constexpr std::uint32_t kAttrLink = 1024;

struct DirEntry {
    // The name as the program's text: on POSIX its raw bytes, never
    // re-encoded; on Windows the system's UTF-16 name in UTF-8. Points into
    // the listing's own storage and stays valid only until the listing moves
    // to the next entry.
    std::string_view name;
    // kAttrDirectory for a directory, kAttrLink for a link. POSIX sets no
    // other bit; Windows gives the system's own bits (read-only 1, hidden 2,
    // system 4, archive 32...).
    std::uint32_t attributes = 0;
    // Whole size in bytes; 0 for a directory; -1 for a file listed without
    // sizes (DirectoryReader::list) whose size was not looked up.
    std::int64_t size = 0;
    // Non-zero (the system's code) for a name whose type or size could not be
    // looked up: only the name is set, and the entry is yielded once per
    // reader, by whichever listing met it first. A link whose target is
    // missing is no failure and is left out instead.
    int error = 0;
};

// Identity of a directory on its volume, used to stop walks that a link leads
// back into one of their own ancestors.
struct DirIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const DirIdentity&) const = default;
};

}  // namespace morvick::platform
