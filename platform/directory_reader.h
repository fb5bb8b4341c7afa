#pragma once
// Listing one directory, possibly several times (once per mask and once for
// its subdirectories), as the two walks do.
//
// Only regular files and directories are ever yielded, typed by following
// links: FIFOs, sockets, device nodes and links whose target is missing are
// left out, because reading them would block forever or never end. A name
// whose type or size the system refused to give is yielded with its error
// (see DirEntry::error). "." and
// ".." are yielded like the platform's own search yields them; callers skip
// them.
//
// A reader may take its listing once and answer every later list() from it;
// results and order are then those of one listing per mask on an unchanged
// directory. It holds no handle after it is destroyed, so callers that
// recurse should collect what they need and drop the reader first.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dir_entry.h"

namespace morvick::platform {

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
    // 0. Taking it clears it, so each failure is taken once; on POSIX the
    // directory is read once, so at most one failure is ever taken.
    int takeListingError();

    // Known for an open directory; empty where the platform cannot tell.
    std::optional<DirIdentity> identity() const;

    class Listing;
    // Entries whose name matches the wildcard mask, files and directories.
    Listing list(std::string_view mask);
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
