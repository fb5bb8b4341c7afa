#pragma once
// A scratch directory tree that a test builds itself and that is removed when
// the test ends, links, special files and unreadable folders included.

#include <cstdint>
#include <string>
#include <string_view>

namespace morvick::test {

class TempTree {
public:
    TempTree();
    // A scratch directory inside `base` (which must exist) instead of the
    // system's temporary directory.
    explicit TempTree(const std::string& base);
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root, without a trailing separator.
    const std::string& root() const { return root_; }
    // root + separator + relative path ("/" in it works on every platform).
    std::string path(std::string_view relative) const;

    // Parents are made as needed. Returns the full path.
    std::string dir(std::string_view relative);
    std::string file(std::string_view relative, std::string_view content = {});
    // A file of `size` bytes with a repeating pattern.
    std::string fileOfSize(std::string_view relative, std::int64_t size);
    // A sparse file: the size without the blocks.
    std::string sparseFile(std::string_view relative, std::int64_t size);
    std::string symlink(std::string_view target, std::string_view relative);
    std::string fifo(std::string_view relative);
    std::string socket(std::string_view relative);  // a bound UNIX socket, left on disk

    // What the platform can hold, so that a test leaves out what it cannot
    // (fifo() and socket() throw where the first is false).
    static bool hasFifosAndSockets();
    // Names of any bytes but "/" and NUL: control characters, invalid UTF-8.
    static bool takesAnyNameBytes();
    // Whether symlink() works here; on Windows it needs the right to make
    // links (or developer mode), and Wine makes none.
    static bool hasSymlinks();

private:
    std::string root_;
};

}  // namespace morvick::test
