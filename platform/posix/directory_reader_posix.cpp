// POSIX listing. The first list() reads the directory and, while the names
// fit in a small budget, keeps them in one block so that every later list()
// of the same reader filters that block instead of reading again. A wider
// directory keeps only its subdirectories (the walks' last pass wants no
// more), and one wider still keeps nothing: each later pass reads it again
// from the start, in the same order. Memory is so bounded whatever the width.
// Types come from d_type where the file system gives it, else from a stat that
// follows links; sizes are asked for lazily, only for names that a mask picks
// and only by a listing that wants them.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

// The most a reader keeps of its listing, names and slots together. About
// 70,000 entries of usual names fit by default, so almost every directory is
// read once.
std::atomic<std::size_t> g_keptListingBytes{kDefaultKeptListingBytes};

// Failed: the stat that follows links was refused; size then holds the
// error code until the entry has been yielded once, after which it is Other.
enum class Kind : std::uint8_t { Unresolved, File, Directory, Other, Failed };

struct Slot {
    std::uint32_t nameOffset;
    std::uint16_t nameLength;  // a name is at most NAME_MAX (255) bytes
    Kind kind;
    bool sizeKnown : 1;
    bool link : 1;     // a symbolic link, typed by what it leads to
    bool untyped : 1;  // the listing gave no type (DT_UNKNOWN): a link is told by a look of its own
    std::int64_t size;
};
static_assert(sizeof(Slot) == 16);

// What one complete pass left behind.
enum class Kept : std::uint8_t {
    Nothing,         // no pass has ended yet, or the directory is too wide
    Subdirectories,  // the directories and the names of unknown type only
    Everything,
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

Kind kindOf(unsigned char type) {
    switch (type) {
        case DT_REG: return Kind::File;
        case DT_DIR: return Kind::Directory;
        case DT_LNK:
        case DT_UNKNOWN: return Kind::Unresolved;
        default: return Kind::Other;  // FIFO, socket, device
    }
}

bool maybeDirectory(const Slot& s) { return s.kind == Kind::Directory || s.kind == Kind::Unresolved; }

// A directory's entries straight from getdents64, in the system's order.
// fdopendir and readdir would cost three more system calls a directory (a
// second fstat and two fcntl), and on this system's guests a system call
// costs about as much as a small file's read. Owns the descriptor.
class EntryStream {
public:
    explicit EntryStream(int fd) : fd_(fd) {}
    ~EntryStream() { ::close(fd_); }
    EntryStream(const EntryStream&) = delete;
    EntryStream& operator=(const EntryStream&) = delete;

    int fd() const { return fd_; }

    // The next entry, valid until the next call; nullptr at the end of the
    // listing, with error set to the system's code when the listing broke
    // partway (EIO, a share gone, ENOENT for a directory removed while read)
    // and left alone otherwise.
    const struct dirent64* next(int& error) {
        for (;;) {
            if (pos_ < len_) {
                const auto* d = reinterpret_cast<const struct dirent64*>(buffer_.get() + pos_);
                pos_ += d->d_reclen;
                return d;
            }
            if (ended_) return nullptr;
            if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
            ssize_t n;
            do {
                n = ::getdents64(fd_, buffer_.get(), kBufferBytes);
            } while (n < 0 && errno == EINTR);
            pos_ = 0;
            len_ = n > 0 ? static_cast<std::size_t>(n) : 0;
            if (n <= 0) {
                ended_ = true;
                if (n < 0) error = errno;
                return nullptr;
            }
        }
    }

    // Back to the first entry, as for a new listing.
    void rewind() {
        ::lseek(fd_, 0, SEEK_SET);
        pos_ = len_ = 0;
        ended_ = false;
    }

private:
    static constexpr std::size_t kBufferBytes = 32 * 1024;
    int fd_;
    std::unique_ptr<char[]> buffer_;  // made at the first read
    std::size_t len_ = 0;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

}  // namespace

void setKeptListingBudgetForTesting(std::size_t bytes) { g_keptListingBytes.store(bytes); }

struct DirectoryReader::Impl {
    std::string directoryText;
    std::unique_ptr<EntryStream> dir;  // null when the directory did not open
    int error = 0;
    // Set by the first failure of a listing only, so that it is taken once
    // however many of the reader's passes meet it.
    int listingError = 0;
    bool listingFailed = false;
    std::optional<DirIdentity> identity;

    // The kept listing, in the order the system gave it. Each name is followed
    // by a NUL so that fstatat can take it in place.
    Kept kept = Kept::Nothing;
    std::vector<Slot> slots;
    std::string names;
    // The slots that may be directories, in order: a pass for subdirectories
    // over a kept listing visits these, not every file again.
    std::vector<std::uint32_t> maybeDirs;
    bool readBefore = false;  // the directory's position is no longer its start
    bool tooWide = false;     // a pass could not keep even the subdirectories

    void failListing(int e) {
        if (listingFailed || e == 0) return;
        listingFailed = true;
        listingError = e;
    }

    std::string_view nameOf(const Slot& s) const {
        return std::string_view(names).substr(s.nameOffset, s.nameLength);
    }
    const char* cNameOf(const Slot& s) const { return names.c_str() + s.nameOffset; }

    std::size_t keptBytes() const {
        return names.capacity() + slots.capacity() * sizeof(Slot) + maybeDirs.capacity() * sizeof(std::uint32_t);
    }

    void dropKept() {
        std::vector<Slot>().swap(slots);
        std::string().swap(names);
        std::vector<std::uint32_t>().swap(maybeDirs);
    }

    void keep(const Slot& s, std::string_view name) {
        if (maybeDirectory(s)) maybeDirs.push_back(static_cast<std::uint32_t>(slots.size()));
        slots.push_back(s);
        slots.back().nameOffset = static_cast<std::uint32_t>(names.size());
        names.append(name);
        names.push_back('\0');
    }

    // Keeps only the slots that may be directories, in a fresh block.
    void narrowToSubdirectories() {
        std::vector<Slot> oldSlots;
        std::string oldNames;
        oldSlots.swap(slots);
        oldNames.swap(names);
        std::vector<std::uint32_t>().swap(maybeDirs);
        for (const Slot& s : oldSlots)
            if (maybeDirectory(s)) keep(s, std::string_view(oldNames).substr(s.nameOffset, s.nameLength));
    }

    // Follows links; a name whose target is gone, or that is neither a file
    // nor a directory, becomes Other and is left out. A stat that the system
    // refused makes it Failed, with the error in its size.
    void resolve(Slot& s, const char* name, bool wantSize) const {
        if (s.kind == Kind::Directory || s.kind == Kind::Other || s.kind == Kind::Failed) return;
        if (s.kind == Kind::File && (s.sizeKnown || !wantSize)) return;
        int e = 0;
        if (FaultHooks* hooks = faultHooks()) e = hooks->statEntry(directoryText, std::string_view(name, s.nameLength));
        struct stat st;
        if (e == 0 && ::fstatat(dir->fd(), name, &st, 0) != 0) e = errno;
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
            // Only directories: a walk asks whether it enters one by a link.
            struct stat own;
            if (s.untyped && ::fstatat(dir->fd(), name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode))
                s.link = true;
        } else {
            s.kind = Kind::Other;
        }
    }
};

struct DirectoryReader::Listing::State {
    DirectoryReader::Impl* reader;
    std::string mask;
    bool directoriesOnly;
    bool withSizes = true;
    bool everyName = false;   // "*.*" and the like: no name to match
    bool fromKept;            // filters the kept block; else reads the directory
    std::size_t next = 0;     // the next kept slot (of maybeDirs, for subdirectories)
    Kept keeping = Kept::Nothing;  // what this reading pass keeps as it goes
    Slot loose{};             // the entry being looked at when it is not kept
    std::size_t entries = 0;  // entries this reading pass took from the system
    bool ended = false;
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
    impl_->dir = std::make_unique<EntryStream>(fd);
}

DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::isOpen() const { return impl_->dir != nullptr; }
int DirectoryReader::takeListingError() { return std::exchange(impl_->listingError, 0); }
int DirectoryReader::error() const { return impl_->error; }
const std::string& DirectoryReader::directoryText() const { return impl_->directoryText; }
std::optional<DirIdentity> DirectoryReader::identity() const { return impl_->identity; }

namespace {

std::unique_ptr<DirectoryReader::Listing::State> startPass(DirectoryReader::Impl& r, std::string mask,
                                                          bool directoriesOnly, bool withSizes) {
    auto s = std::make_unique<DirectoryReader::Listing::State>();
    s->reader = &r;
    s->everyName = !directoriesOnly && matchesEveryName(mask);
    s->mask = std::move(mask);
    s->directoriesOnly = directoriesOnly;
    s->withSizes = withSizes;
    s->fromKept = r.kept == Kept::Everything || (directoriesOnly && r.kept == Kept::Subdirectories);
    if (s->fromKept || !r.dir) return s;
    if (r.readBefore) r.dir->rewind();
    r.readBefore = true;
    // A pass that keeps starts from nothing: what an earlier pass kept, if
    // it ended early, is incomplete. One already kept survives as it is.
    if (r.kept == Kept::Nothing && !r.tooWide) {
        r.dropKept();
        s->keeping = Kept::Everything;
    }
    return s;
}

}  // namespace

std::intptr_t DirectoryReader::handleForOpening() const { return impl_->dir ? impl_->dir->fd() : -1; }

DirectoryReader::Listing DirectoryReader::list(std::string_view mask, bool withSizes) {
    return Listing(startPass(*impl_, std::string(mask), false, withSizes));
}

DirectoryReader::Listing DirectoryReader::listSubdirectories() {
    return Listing(startPass(*impl_, std::string(), true, false));
}

DirectoryReader::Listing::Listing(std::unique_ptr<State> state) : state_(std::move(state)) {}
DirectoryReader::Listing::Listing(Listing&&) noexcept = default;
DirectoryReader::Listing::~Listing() = default;

bool DirectoryReader::Listing::fetch() {
    if (!state_ || state_->ended) return false;
    State& st = *state_;
    Impl& r = *st.reader;
    FaultHooks* hooks = faultHooks();
    const std::size_t budget = g_keptListingBytes.load(std::memory_order_relaxed);
    for (;;) {
        Slot* s = nullptr;
        const char* cName = nullptr;
        if (st.fromKept) {
            if (st.directoriesOnly) {
                if (st.next >= r.maybeDirs.size()) break;
                s = &r.slots[r.maybeDirs[st.next++]];
            } else {
                if (st.next >= r.slots.size()) break;
                s = &r.slots[st.next++];
            }
            cName = r.cNameOf(*s);
        } else {
            if (!r.dir) break;
            int failed = hooks ? hooks->readDirectory(r.directoryText, st.entries) : 0;
            const struct dirent64* d = failed == 0 ? r.dir->next(failed) : nullptr;
            if (!d) {
                // The pass is over. One that broke partway keeps what was
                // listed, like a search that ends, and leaves its failure for
                // the walk.
                r.failListing(failed);
                if (st.keeping != Kept::Nothing) r.kept = st.keeping;
                break;
            }
            ++st.entries;
            const std::string_view name(d->d_name);
            const Kind kind = kindOf(d->d_type);
            if (kind == Kind::Other) continue;
            const Slot fresh{0, static_cast<std::uint16_t>(name.size()), kind, false, d->d_type == DT_LNK,
                             d->d_type == DT_UNKNOWN, 0};
            if (st.keeping == Kept::Everything && r.keptBytes() > budget) {
                r.narrowToSubdirectories();
                st.keeping = Kept::Subdirectories;
            }
            if (st.keeping == Kept::Subdirectories && r.keptBytes() > budget) {
                r.dropKept();
                r.tooWide = true;
                st.keeping = Kept::Nothing;
            }
            const bool kept = st.keeping == Kept::Everything ||
                              (st.keeping == Kept::Subdirectories && maybeDirectory(fresh));
            if (kept) {
                r.keep(fresh, name);
                s = &r.slots.back();
                cName = r.cNameOf(*s);
            } else {
                st.loose = fresh;
                s = &st.loose;
                cName = d->d_name;
            }
        }
        const std::string_view name(cName, s->nameLength);
        if (st.directoriesOnly) {
            if (s->kind == Kind::Unresolved) r.resolve(*s, cName, false);
            if (s->kind != Kind::Directory && s->kind != Kind::Failed) continue;
        } else {
            if (!st.everyName && !matchesWildcard(st.mask, name)) continue;
            r.resolve(*s, cName, st.withSizes);
            if (s->kind != Kind::File && s->kind != Kind::Directory && s->kind != Kind::Failed) continue;
        }
        current_.name = name;
        if (s->kind == Kind::Failed) {
            // Yielded once; later passes over a kept slot leave it out.
            current_.attributes = 0;
            current_.size = 0;
            current_.error = static_cast<int>(s->size);
            s->kind = Kind::Other;
            return true;
        }
        current_.error = 0;
        current_.attributes = (s->kind == Kind::Directory ? kAttrDirectory : 0) | (s->link ? kAttrLink : 0);
        current_.size = s->kind != Kind::File ? 0 : s->sizeKnown ? s->size : -1;
        if (hooks) {
            try {
                if (!hooks->listEntry(r.directoryText, current_)) continue;
            } catch (...) {
                // A fault inside the search ends this listing, as an I/O
                // error of the system would; what it kept is incomplete, so
                // the next pass reads again.
                st.ended = true;
                r.failListing(EIO);
                if (!st.fromKept && st.keeping != Kept::Nothing) r.dropKept();
                return false;
            }
        }
        return true;
    }
    st.ended = true;
    return false;
}

}  // namespace morvick::platform
