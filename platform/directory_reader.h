#pragma once
// Listing one directory, possibly several times (once per mask and once for
// its subdirectories), as the two walks do.
//
// Only regular files and directories are ever yielded, typed by following
// links: FIFOs, sockets, device nodes and links whose target is missing are
// left out, because reading them would block forever or never end. A name
// whose type or size the system refused to give is yielded with its error
// (see DirEntry::error). "." and ".." are yielded like the platform's own
// search yields them; callers skip them.
//
// A reader may take its listing once and answer every later list() from it,
// or read the directory again for a later list() (as it must in a directory
// too wide to keep in bounded memory); results and order are then those of
// one listing per mask on an unchanged directory. One listing of a reader is
// gone through at a time. A reader holds no handle after it is destroyed, so
// callers that recurse should collect what they need and drop the reader
// first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dir_entry.h"

namespace morvick::platform {

// How many bytes of names and types a reader may keep between its listings
// (POSIX; the Windows reader asks the system each time and keeps nothing).
inline constexpr std::size_t kDefaultKeptListingBytes = std::size_t{2} << 20;
// Replaces that bound, for tests of directories wider than it. Not for
// production code; kDefaultKeptListingBytes puts it back.
void setKeptListingBudgetForTesting(std::size_t bytes);

class DirectoryReader {
public:
    // directoryText ends in the platform's separator. Never throws for a
    // failure of the system: a directory that cannot be opened lists nothing.
    explicit DirectoryReader(std::string directoryText);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // False when the directory could not be opened; error() then says why
    // (an errno value on POSIX, a system error code on Windows).
    bool isOpen() const;
    int error() const;
    const std::string& directoryText() const;

    // The system's code of a failure that ended one of this reader's listings
    // early (an I/O error, a share gone, a directory removed while listed), or
    // 0. Taking it clears it, so each failure is taken once; on POSIX a
    // reader gives at most one, however many passes read the directory.
    int takeListingError();

    // Known for an open directory; empty where the platform cannot tell.
    std::optional<DirIdentity> identity() const;

    // The open directory's own handle, for opening its files relative to it
    // (openForReading), which spares the system a walk of the whole path for
    // each file: a descriptor on POSIX. -1 where the directory is not open or
    // the platform opens files by path only (Windows).
    std::intptr_t handleForOpening() const;

    class Listing;
    // Entries whose name matches the wildcard mask, files and directories.
    // With withSizes false the caller learns the sizes elsewhere (the read
    // test, from the open file): a file whose type the listing itself gives
    // then comes with size -1 and costs no look-up by name. Where the size
    // comes with the listing (Windows), or a look-up was needed anyway for the
    // type (a link, or a file system that gives no types), it is given.
    Listing list(std::string_view mask, bool withSizes = true);
    // Directories only ("*.*" with the directory bit), hidden ones included.
    Listing listSubdirectories();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class DirectoryReader::Listing {
public:
    class iterator {
    public:
        using value_type = DirEntry;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(Listing* owner) : owner_(owner) {}
        const DirEntry& operator*() const { return owner_->current_; }
        const DirEntry* operator->() const { return &owner_->current_; }
        iterator& operator++() {
            if (!owner_->fetch()) owner_ = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        bool operator==(const iterator& o) const { return owner_ == o.owner_; }

    private:
        Listing* owner_ = nullptr;
    };

    Listing(Listing&&) noexcept;
    Listing& operator=(Listing&&) = delete;
    ~Listing();

    // Single pass: begin() may be called once.
    iterator begin() { return fetch() ? iterator(this) : iterator(); }
    iterator end() { return iterator(); }

    struct State;

private:
    friend class DirectoryReader;
    explicit Listing(std::unique_ptr<State> state);
    // Moves to the next entry; false at the end. A failure of the system's
    // listing, or a fault raised inside it, ends the listing as though no
    // entries were left, and leaves its code for takeListingError().
    bool fetch();

    std::unique_ptr<State> state_;
    DirEntry current_;
};

}  // namespace morvick::platform
