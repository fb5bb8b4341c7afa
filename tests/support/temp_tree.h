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
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root, without a trailing separator.
    const std::string& root() const { return root_; }
    // root + "/" + relative path.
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

private:
    std::string root_;
};

}  // namespace morvick::test
