// POSIX listing: the directory is read once, on the first list(), into one
// block of names; every later list() of the same reader filters that block.
// Types come from d_type where the file system gives it, else from a stat that
// follows links; sizes are asked for lazily, only for names that a mask picks.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/directory_reader.h"
#include "platform/fault_hooks.h"
#include "platform/wildcard.h"

namespace morvick::platform {
namespace {

// Failed: the stat that follows links was refused; size then holds the
// error code until the entry has been yielded once, after which it is Other.
enum class Kind : std::uint8_t { Unresolved, File, Directory, Other, Failed };

struct Slot {
    std::uint32_t nameOffset;
    std::uint32_t nameLength;
    Kind kind;
    bool sizeKnown;
    std::int64_t size;
};

// A stat failing with these means the name leads nowhere (a dangling link, a
// link loop, a name removed since the listing), which is no failure.
bool leadsNowhere(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

int openDirectoryFd(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EPERM) {
        // O_NOATIME is refused on directories that are not ours.
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    return fd;
}

}  // namespace

struct DirectoryReader::Impl {
    std::string directoryText;
    DIR* dir = nullptr;
    int error = 0;
    // Set by the first failure of the listing only, so that it is taken once
    // however many of the reader's listings meet it.
    int listingError = 0;
    bool listingFailed = false;
    std::optional<DirIdentity> identity;
    bool loaded = false;
    std::vector<Slot> slots;
    std::string names;

    void failListing(int e) {
        if (listingFailed || e == 0) return;
        listingFailed = true;
        listingError = e;
    }

    std::string_view nameOf(const Slot& s) const {
        return std::string_view(names).substr(s.nameOffset, s.nameLength);
    }

    void load() {
        loaded = true;
        if (!dir) return;
        FaultHooks* hooks = faultHooks();
        for (;;) {
            if (hooks) {
                if (int e = hooks->readDirectory(directoryText, slots.size())) {
                    failListing(e);
                    break;
                }
            }
            errno = 0;
            dirent* d = ::readdir(dir);
            if (!d) {
                // NULL with errno set: the listing broke partway (EIO, a share
                // gone, ENOENT for a directory removed while being read). What
                // was listed is kept; the failure is left for the walk.
                failListing(errno);
                break;
            }
            const std::string_view name(d->d_name);
            Slot s{static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()),
                   Kind::Unresolved, false, 0};
            switch (d->d_type) {
                case DT_REG: s.kind = Kind::File; break;
                case DT_DIR: s.kind = Kind::Directory; break;
                case DT_LNK:
                case DT_UNKNOWN: s.kind = Kind::Unresolved; break;
                default: s.kind = Kind::Other; break;  // FIFO, socket, device
            }
            if (s.kind == Kind::Other) continue;
            names.append(name);
            names.push_back('\0');  // so fstatat can take the name in place
            slots.push_back(s);
        }
    }

    // Follows links; a name whose target is gone, or that is neither a file
    // nor a directory, is left out.
    void resolve(Slot& s, bool wantSize) {
        if (s.kind == Kind::Directory || s.kind == Kind::Other || s.kind == Kind::Failed) return;
        if (s.kind == Kind::File && (s.sizeKnown || !wantSize)) return;
        const char* name = names.c_str() + s.nameOffset;
        int e = 0;
        if (FaultHooks* hooks = faultHooks()) e = hooks->statEntry(directoryText, std::string_view(name, s.nameLength));
        struct stat st;
        if (e == 0 && ::fstatat(::dirfd(dir), name, &st, 0) != 0) e = errno;
        if (e != 0) {
            if (leadsNowhere(e)) {
                s.kind = Kind::Other;
            } else {
                s.kind = Kind::Failed;
                s.size = e;
            }
            return;
        }
        if (S_ISREG(st.st_mode)) {
            s.kind = Kind::File;
            s.size = static_cast<std::int64_t>(st.st_size);
            s.sizeKnown = true;
        } else if (S_ISDIR(st.st_mode)) {
            s.kind = Kind::Directory;
        } else {
            s.kind = Kind::Other;
        }
    }
};

struct DirectoryReader::Listing::State {
    DirectoryReader::Impl* reader;
    std::string mask;
    bool directoriesOnly;
    std::size_t next = 0;
};

DirectoryReader::DirectoryReader(std::string directoryText) : impl_(std::make_unique<Impl>()) {
    impl_->directoryText = std::move(directoryText);
    if (FaultHooks* hooks = faultHooks()) {
        if (int e = hooks->openDirectory(impl_->directoryText)) {
            impl_->error = e;
            return;
        }
    }
    const int fd = openDirectoryFd(impl_->directoryText);
    if (fd < 0) {
        impl_->error = errno;
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0)
        impl_->identity = DirIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    impl_->dir = ::fdopendir(fd);
    if (!impl_->dir) {
        impl_->error = errno;
        ::close(fd);
        impl_->identity.reset();
    }
}

DirectoryReader::~DirectoryReader() {
    if (impl_->dir) ::closedir(impl_->dir);
}

bool DirectoryReader::isOpen() const { return impl_->dir != nullptr; }
int DirectoryReader::takeListingError() { return std::exchange(impl_->listingError, 0); }
int DirectoryReader::error() const { return impl_->error; }
const std::string& DirectoryReader::directoryText() const { return impl_->directoryText; }
std::optional<DirIdentity> DirectoryReader::identity() const { return impl_->identity; }

DirectoryReader::Listing DirectoryReader::list(std::string_view mask) {
    if (!impl_->loaded) impl_->load();
    return Listing(std::make_unique<Listing::State>(Listing::State{impl_.get(), std::string(mask), false}));
}

DirectoryReader::Listing DirectoryReader::listSubdirectories() {
    if (!impl_->loaded) impl_->load();
    return Listing(std::make_unique<Listing::State>(Listing::State{impl_.get(), std::string(), true}));
}

DirectoryReader::Listing::Listing(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::Listing::Listing(Listing&&) noexcept = default;
DirectoryReader::Listing::~Listing() = default;

bool DirectoryReader::Listing::fetch() {
    if (!state_) return false;
    Impl& r = *state_->reader;
    FaultHooks* hooks = faultHooks();
    while (state_->next < r.slots.size()) {
        Slot& s = r.slots[state_->next++];
        const std::string_view name = r.nameOf(s);
        if (state_->directoriesOnly) {
            if (s.kind == Kind::Unresolved) r.resolve(s, false);
            if (s.kind != Kind::Directory && s.kind != Kind::Failed) continue;
        } else {
            if (!matchesWildcard(state_->mask, name)) continue;
            r.resolve(s, true);
            if (s.kind != Kind::File && s.kind != Kind::Directory && s.kind != Kind::Failed) continue;
        }
        current_.name = name;
        if (s.kind == Kind::Failed) {
            // Yielded once; later listings of this reader pass over it.
            current_.attributes = 0;
            current_.size = 0;
            current_.error = static_cast<int>(s.size);
            s.kind = Kind::Other;
            return true;
        }
        current_.error = 0;
        current_.attributes = s.kind == Kind::Directory ? kAttrDirectory : 0;
        current_.size = s.kind == Kind::File ? s.size : 0;
        if (hooks) {
            try {
                if (!hooks->listEntry(r.directoryText, current_)) continue;
            } catch (...) {
                // A fault inside the search ends this listing, as an I/O
                // error of the system would.
                state_->next = r.slots.size();
                r.failListing(EIO);
                return false;
            }
        }
        return true;
    }
    return false;
}

}  // namespace morvick::platform
