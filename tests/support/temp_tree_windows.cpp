// The scratch tree on Windows (or under Wine): below the user's temporary
// folder, built with the wide-character calls so that any name can be used.
// FIFOs and bound sockets have no Windows form here, so fifo() and socket()
// throw; symlink() needs the right to make links, which it reports by
// throwing when it is missing.

#include "tests/support/temp_tree.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/windows/wide_text.h"

namespace morvick::test {
namespace fs = std::filesystem;
using platform::windows::toUtf8;
using platform::windows::toWide;

namespace {

// Builds the message from the operation, the path and GetLastError as it stands at the moment of
// the call, so it must run before another Windows call changes that code.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": system error " + std::to_string(::GetLastError()));
}

// Converts to UTF-16 first, so std::filesystem gets the exact name rather than a narrow-code-page
// reading of the bytes.
fs::path widePath(const std::string& utf8) { return fs::path(toWide(utf8)); }

// Creates every missing ancestor folder; a bare name has an empty parent and creates nothing, and
// a failure throws from create_directories.
void makeParent(const std::string& p) {
    const fs::path parent = widePath(p).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
}

// CREATE_ALWAYS truncates a file that already exists, and share mode 0 keeps others from opening
// it meanwhile; the caller owns the returned handle and must close it.
HANDLE createForWriting(const std::string& p) {
    makeParent(p);
    const HANDLE h = ::CreateFileW(toWide(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fail("create", p);
    return h;
}

}  // namespace

namespace {
std::string systemTempDir() {
    wchar_t base[MAX_PATH + 1];
    // On success n is the length without the terminator; a result above MAX_PATH is the size the
    // buffer would have needed, so it counts as failure too.
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) fail("GetTempPathW", "");
    return toUtf8(std::wstring(base, n));
}
}  // namespace

TempTree::TempTree() : TempTree(systemTempDir()) {}

// Names are "morvick-test-<pid>-<counter>", e.g. pid 4242 and counter 0 give
// "morvick-test-4242-0"; a name that exists already moves on to the next number, and any other
// error throws at once.
TempTree::TempTree(const std::string& base) {
    std::wstring dir = toWide(base);
    if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/') dir.push_back(L'\\');
    // Shared by every TempTree in the process and atomic, so trees made on different threads never
    // try the same number twice.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::wstring candidate = dir + L"morvick-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(counter++);
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            root_ = toUtf8(candidate);
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) fail("CreateDirectoryW", toUtf8(candidate));
    }
    // Reached only after 1000 names in a row already existed.
    fail("CreateDirectoryW", toUtf8(dir));
}

TempTree::~TempTree() {
    // The error code keeps the destructor from throwing; a tree that cannot be removed is left
    // behind.
    std::error_code ec;
    // Read-only, hidden and system bits would stop the removal.
    for (auto it = fs::recursive_directory_iterator(widePath(root_), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(widePath(root_), ec);
}

// An empty relative path gives the root itself; otherwise forward slashes become backslashes, so
// "a/b.txt" gives root + "\a\b.txt".
std::string TempTree::path(std::string_view relative) const {
    if (relative.empty()) return root_;
    std::string rel(relative);
    for (char& c : rel)
        if (c == '/') c = '\\';
    return root_ + "\\" + rel;
}

std::string TempTree::dir(std::string_view relative) {
    const std::string p = path(relative);
    fs::create_directories(widePath(p));
    return p;
}

// Writes in chunks of at most 1 MiB (1 << 20) because WriteFile takes a DWORD length; 2.5 MiB goes
// out as 1, 1 and 0.5 MiB, and empty content leaves an empty file.
std::string TempTree::file(std::string_view relative, std::string_view content) {
    const std::string p = path(relative);
    const HANDLE h = createForWriting(p);
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        DWORD written = 0;
        // A write that moves no bytes is an error as well, since the loop would otherwise never
        // end.
        if (!::WriteFile(h, content.data() + done, chunk, &written, nullptr) || written == 0) {
            ::CloseHandle(h);
            fail("write", p);
        }
        done += written;
    }
    ::CloseHandle(h);
    return p;
}

std::string TempTree::sparseFile(std::string_view relative, std::int64_t size) {
    const std::string p = path(relative);
    const HANDLE h = createForWriting(p);
    DWORD ignored = 0;
    // Where the file system cannot make it sparse the file is merely large.
    ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moving the pointer to `size` and cutting the file there sets its length without writing any
    // data.
    if (!::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
        ::CloseHandle(h);
        fail("set size of", p);
    }
    ::CloseHandle(h);
    return p;
}

// The target keeps its own relative form in the link; `resolved` only decides whether Windows
// makes a file link or a directory link.
std::string TempTree::symlink(std::string_view target, std::string_view relative) {
    const std::string p = path(relative);
    makeParent(p);
    std::string t(target);
    for (char& c : t)
        if (c == '/') c = '\\';
    // A relative target counts from the link's folder, as on POSIX.
    const fs::path resolved = fs::path(toWide(t)).is_absolute() ? fs::path(toWide(t))
                                                                : widePath(p).parent_path() / toWide(t);
    std::error_code ec;
    // Lets the link be made without the symbolic-link privilege where the system permits that.
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    // A missing target makes is_directory false without throwing, so a dangling link becomes a
    // file link.
    if (fs::is_directory(resolved, ec)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (!::CreateSymbolicLinkW(toWide(p).c_str(), toWide(t).c_str(), flags)) fail("CreateSymbolicLinkW", p);
    // Wine's CreateSymbolicLinkW reports success and makes nothing.
    if (::GetFileAttributesW(toWide(p).c_str()) == INVALID_FILE_ATTRIBUTES)
        throw std::runtime_error("CreateSymbolicLinkW made no link at " + p);
    return p;
}

// Always throws; callers check hasFifosAndSockets() first and skip.
std::string TempTree::fifo(std::string_view relative) {
    throw std::runtime_error("no FIFOs on Windows: " + path(relative));
}

std::string TempTree::socket(std::string_view relative) {
    throw std::runtime_error("no bound UNIX sockets on Windows here: " + path(relative));
}

bool TempTree::hasFifosAndSockets() { return false; }
// Names are UTF-16 here, without the control characters.
bool TempTree::takesAnyNameBytes() { return false; }

bool TempTree::hasSymlinks() {
    // Probed once per process in a throwaway tree that its destructor removes; any exception while
    // making the file or the link means there are no links.
    static const bool works = [] {
        try {
            TempTree probe;
            probe.file("target");
            probe.symlink("target", "link");
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }();
    return works;
}

}  // namespace morvick::test
