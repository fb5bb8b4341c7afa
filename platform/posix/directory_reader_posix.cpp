// POSIX listing: the directory is read once, on the first list(), into one
// block of names; every later list() of the same reader filters that block.
// Types come from d_type where the file system gives it, else from a stat that
// follows links; sizes are asked for lazily, only for names that a mask picks
// and only by a listing that wants them.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/directory_reader.h"
#include "platform/fault_hooks.h"
#include "platform/wildcard.h"

namespace morvick::platform {
namespace {

enum class Kind : std::uint8_t { Unresolved, File, Directory, Other };

struct Slot {
    std::uint32_t nameOffset;
    std::uint32_t nameLength;
    Kind kind;
    bool sizeKnown;
    std::int64_t size;
};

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
    std::optional<DirIdentity> identity;
    bool loaded = false;
    std::vector<Slot> slots;
    std::string names;

    std::string_view nameOf(const Slot& s) const {
        return std::string_view(names).substr(s.nameOffset, s.nameLength);
    }

    void load() {
        loaded = true;
        if (!dir) return;
        errno = 0;
        while (dirent* d = ::readdir(dir)) {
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
        // A read error part-way keeps what was listed, like a search that ends.
    }

    // Follows links; a name whose target is gone, or that is neither a file
    // nor a directory, is left out.
    void resolve(Slot& s, bool wantSize) {
        if (s.kind == Kind::Directory || s.kind == Kind::Other) return;
        if (s.kind == Kind::File && (s.sizeKnown || !wantSize)) return;
        struct stat st;
        if (::fstatat(::dirfd(dir), names.c_str() + s.nameOffset, &st, 0) != 0) {
            s.kind = Kind::Other;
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
    bool withSizes;
    bool everyName = false;  // "*.*" and the like: no name to match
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
int DirectoryReader::error() const { return impl_->error; }
const std::string& DirectoryReader::directoryText() const { return impl_->directoryText; }
std::optional<DirIdentity> DirectoryReader::identity() const { return impl_->identity; }

std::intptr_t DirectoryReader::handleForOpening() const { return impl_->dir ? ::dirfd(impl_->dir) : -1; }

DirectoryReader::Listing DirectoryReader::list(std::string_view mask, bool withSizes) {
    if (!impl_->loaded) impl_->load();
    return Listing(std::make_unique<Listing::State>(
        Listing::State{impl_.get(), std::string(mask), false, withSizes, matchesEveryName(mask)}));
}

DirectoryReader::Listing DirectoryReader::listSubdirectories() {
    if (!impl_->loaded) impl_->load();
    return Listing(std::make_unique<Listing::State>(Listing::State{impl_.get(), std::string(), true, false}));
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
            if (s.kind != Kind::Directory) continue;
        } else {
            if (!state_->everyName && !matchesWildcard(state_->mask, name)) continue;
            r.resolve(s, state_->withSizes);
            if (s.kind != Kind::File && s.kind != Kind::Directory) continue;
        }
        current_.name = name;
        current_.attributes = s.kind == Kind::Directory ? kAttrDirectory : 0;
        current_.size = s.kind != Kind::File ? 0 : s.sizeKnown ? s.size : -1;
        if (hooks) {
            try {
                if (!hooks->listEntry(r.directoryText, current_)) continue;
            } catch (...) {
                // A fault inside the search ends this listing silently.
                state_->next = r.slots.size();
                return false;
            }
        }
        return true;
    }
    return false;
}

}  // namespace morvick::platform
