// The parts of TempTree that need nothing of the platform.

#include "tests/support/temp_tree.h"

namespace morvick::test {

std::string TempTree::fileOfSize(std::string_view relative, std::int64_t size) {
    std::string content(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    return file(relative, content);
}

}  // namespace morvick::test
