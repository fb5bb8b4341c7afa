// Windows listing: one search of the system per list(), with the pattern
// "directory text + mask", so the file system's own wildcard matching decides
// what a mask picks (including its quirks, such as matching 8.3 short names).
// Names cross the boundary as UTF-16 and are kept as UTF-8.
//
// Entries that are not plain files or directories are left out, as on POSIX:
// devices, and links (symbolic links, junctions, AF_UNIX sockets) whose target
// cannot be opened. A link that can be followed is listed as its target, with
// the target's size, because the open in the read test follows it too.

#include <windows.h>

#include <string>
#include <utility>

#include "platform/directory_reader.h"
#include "platform/fault_hooks.h"
#include "platform/windows/wide_text.h"

namespace morvick::platform {
namespace {

using windows::toSystemPath;
using windows::toUtf8;

struct TargetInfo {
    DWORD attributes;
    std::int64_t size;
};

// Opens without asking for the data and with every sharing allowed, so this
// never stands in the way of another program (or of our own no-sharing open).
HANDLE openForAttributes(const std::wstring& path) {
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What a link leads to; false when the target is missing or cannot be opened.
bool followLink(const std::string& path, TargetInfo& out) {
    const HANDLE h = openForAttributes(toSystemPath(path));
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!ok) return false;
    out.attributes = info.dwFileAttributes;
    out.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

bool isNameSurrogate(const WIN32_FIND_DATAW& fd) {
    // dwReserved0 holds the reparse tag when the reparse-point bit is set.
    return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(fd.dwReserved0);
}

}  // namespace

// One search per list(): there is nothing kept to bound.
void setKeptListingBudgetForTesting(std::size_t) {}

struct DirectoryReader::Impl {
    std::string directoryText;
    bool open = false;
    int error = 0;
    int listingError = 0;  // the first failure not yet taken
    std::optional<DirIdentity> identity;

    void failListing(int e) {
        if (listingError == 0) listingError = e;
    }
};

struct DirectoryReader::Listing::State {
    DirectoryReader::Impl* reader;
    std::wstring pattern;
    bool directoriesOnly;
    HANDLE search = INVALID_HANDLE_VALUE;
    bool started = false;
    bool done = false;
    std::size_t entries = 0;  // raw entries the search gave so far
    WIN32_FIND_DATAW data;
    std::string name;  // the current entry's name, which DirEntry::name views

    ~State() {
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
    }

    void finish() {
        done = true;
        if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
        search = INVALID_HANDLE_VALUE;
    }

    // The next raw entry of the search; false at its end or on a failure,
    // which ends the listing like its end does and is left for the walk.
    bool advance() {
        if (done) return false;
        if (FaultHooks* hooks = faultHooks()) {
            if (int e = hooks->readDirectory(reader->directoryText, entries)) {
                reader->failListing(e);
                finish();
                return false;
            }
        }
        if (!started) {
            started = true;
            search = ::FindFirstFileW(pattern.c_str(), &data);
            if (search == INVALID_HANDLE_VALUE) {
                // No name matching the mask is the search's plain empty answer.
                const DWORD e = ::GetLastError();
                if (e != ERROR_FILE_NOT_FOUND && e != ERROR_NO_MORE_FILES) reader->failListing(static_cast<int>(e));
                done = true;
                return false;
            }
            ++entries;
            return true;
        }
        if (!::FindNextFileW(search, &data)) {
            const DWORD e = ::GetLastError();
            if (e != ERROR_NO_MORE_FILES) reader->failListing(static_cast<int>(e));
            finish();
            return false;
        }
        ++entries;
        return true;
    }
};

DirectoryReader::DirectoryReader(std::string directoryText) : impl_(std::make_unique<Impl>()) {
    impl_->directoryText = std::move(directoryText);
    if (FaultHooks* hooks = faultHooks()) {
        if (int e = hooks->openDirectory(impl_->directoryText)) {
            impl_->error = e;
            return;
        }
    }
    const HANDLE h = openForAttributes(toSystemPath(impl_->directoryText));
    if (h == INVALID_HANDLE_VALUE) {
        impl_->error = static_cast<int>(::GetLastError());
        return;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) {
        impl_->error = static_cast<int>(::GetLastError());
    } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        impl_->error = ERROR_DIRECTORY;
    } else {
        impl_->open = true;
        // The 64-bit file index is unique on NTFS and FAT; ReFS has 128-bit
        // ids, of which this is the lower half, which is still enough to tell
        // a walk's handful of ancestors apart.
        impl_->identity = DirIdentity{info.dwVolumeSerialNumber,
                                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    }
    ::CloseHandle(h);
}

DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::isOpen() const { return impl_->open; }
int DirectoryReader::takeListingError() { return std::exchange(impl_->listingError, 0); }
int DirectoryReader::error() const { return impl_->error; }
const std::string& DirectoryReader::directoryText() const { return impl_->directoryText; }
std::optional<DirIdentity> DirectoryReader::identity() const { return impl_->identity; }

// Files are opened by their whole path here.
std::intptr_t DirectoryReader::handleForOpening() const { return -1; }

// The search gives every entry's size with its name: there is nothing to save.
DirectoryReader::Listing DirectoryReader::list(std::string_view mask, bool) {
    auto state = std::make_unique<Listing::State>();
    state->reader = impl_.get();
    state->directoriesOnly = false;
    if (impl_->open) state->pattern = toSystemPath(impl_->directoryText + std::string(mask));
    else state->done = true;
    return Listing(std::move(state));
}

DirectoryReader::Listing DirectoryReader::listSubdirectories() {
    auto state = std::make_unique<Listing::State>();
    state->reader = impl_.get();
    state->directoriesOnly = true;
    if (impl_->open) state->pattern = toSystemPath(impl_->directoryText + "*.*");
    else state->done = true;
    return Listing(std::move(state));
}

DirectoryReader::Listing::Listing(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::Listing::Listing(Listing&&) noexcept = default;
DirectoryReader::Listing::~Listing() = default;

bool DirectoryReader::Listing::fetch() {
    if (!state_) return false;
    State& s = *state_;
    FaultHooks* hooks = faultHooks();
    while (s.advance()) {
        const WIN32_FIND_DATAW& fd = s.data;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) continue;
        DWORD attributes = fd.dwFileAttributes;
        std::int64_t size = (static_cast<std::int64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
        s.name = toUtf8(fd.cFileName);
        if (s.name.empty()) continue;
        const bool dots = s.name == "." || s.name == "..";
        if (!dots && isNameSurrogate(fd)) {
            TargetInfo target;
            if (!followLink(s.reader->directoryText + s.name, target)) continue;
            attributes = target.attributes;
            size = target.size;
        }
        const bool isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (s.directoriesOnly && !isDirectory) continue;
        current_.name = s.name;
        current_.error = 0;
        current_.attributes = static_cast<std::uint32_t>(attributes);
        current_.size = isDirectory ? 0 : size;
        if (hooks) {
            try {
                if (!hooks->listEntry(s.reader->directoryText, current_)) continue;
            } catch (...) {
                // A fault inside the search ends this listing, as a failure
                // of the system's search would.
                s.reader->failListing(ERROR_READ_FAULT);
                s.finish();
                return false;
            }
        }
        return true;
    }
    return false;
}

}  // namespace morvick::platform
