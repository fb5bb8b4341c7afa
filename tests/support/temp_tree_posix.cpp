/*
 * Implements TempTree on POSIX. It creates a unique directory with mkdtemp under TMPDIR or /tmp,
 * then builds files, sparse files, links, fifos and sockets inside it with system calls. Failures
 * throw std::runtime_error carrying errno's text. The destructor restores directory permissions
 * before removing the whole tree, so folders that a test made unreadable do not block cleanup.
 */
#include "tests/support/temp_tree.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace morvick::test {
namespace fs = std::filesystem;

namespace {
// Reads errno when it is called, so the message reflects the last failing call made before it.
void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}
}  // namespace

// An unset or empty TMPDIR falls back to /tmp.
TempTree::TempTree() : TempTree([] {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp");
}()) {}

TempTree::TempTree(const std::string& base) {
    std::string templ = base + "/morvick-test-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so templ holds the real name afterwards. On failure
    // the constructor throws and no destructor runs.
    if (!::mkdtemp(templ.data())) fail("mkdtemp", templ);
    root_ = templ;
}

TempTree::~TempTree() {
    // Errors go into ec rather than throwing, since this runs in a destructor.
    std::error_code ec;
    // Give back any permission a test took away, so everything can go.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinked directories are skipped so that chmod never reaches through a link to
        // something outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(root_.c_str(), 0755);
    fs::remove_all(root_, ec);
}

std::string TempTree::path(std::string_view relative) const {
    // An empty relative path gives the root itself, without a trailing separator.
    return relative.empty() ? root_ : root_ + "/" + std::string(relative);
}

std::string TempTree::dir(std::string_view relative) {
    const std::string p = path(relative);
    fs::create_directories(p);
    return p;
}

static void makeParent(const std::string& p) {
    const auto parent = fs::path(p).parent_path();
    if (!parent.empty()) fs::create_directories(parent);
}

std::string TempTree::file(std::string_view relative, std::string_view content) {
    const std::string p = path(relative);
    makeParent(p);
    // O_TRUNC replaces an existing file. Empty content leaves an empty file.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("create", p);
    std::size_t done = 0;
    // write may take fewer bytes than asked for, so the loop continues from where it stopped. A
    // return of zero counts as failure, which keeps the loop from spinning.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) { ::close(fd); fail("write", p); }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return p;
}

std::string TempTree::sparseFile(std::string_view relative, std::int64_t size) {
    const std::string p = path(relative);
    makeParent(p);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("create", p);
    // Extends the file to the given size without writing any data.
    if (::ftruncate(fd, size) != 0) { ::close(fd); fail("ftruncate", p); }
    ::close(fd);
    return p;
}

std::string TempTree::symlink(std::string_view target, std::string_view relative) {
    const std::string p = path(relative);
    makeParent(p);
    // The target is stored exactly as given, not joined with the root, so a relative target
    // resolves from the link's own directory.
    if (::symlink(std::string(target).c_str(), p.c_str()) != 0) fail("symlink", p);
    return p;
}

std::string TempTree::fifo(std::string_view relative) {
    const std::string p = path(relative);
    makeParent(p);
    if (::mkfifo(p.c_str(), 0644) != 0) fail("mkfifo", p);
    return p;
}

std::string TempTree::socket(std::string_view relative) {
    const std::string p = path(relative);
    makeParent(p);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path as long as the buffer is rejected.
    if (p.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long: " + p);
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) fail("socket", p);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) { ::close(s); fail("bind", p); }
    ::close(s);
    return p;
}

// On every POSIX build, each of the three capabilities is reported as present.
bool TempTree::hasFifosAndSockets() { return true; }
bool TempTree::takesAnyNameBytes() { return true; }
bool TempTree::hasSymlinks() { return true; }

}  // namespace morvick::test
