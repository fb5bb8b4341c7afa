#pragma once
// The lexical form of a path: what a directory list hands over, whatever
// spelling was typed. Pure text; the platform layer says where the root ends
// and what a separator is.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvick {

// `path` with its first rootLength bytes kept as they are (the root: "/", or
// "C:\" or "\\server\share\" on Windows) and the rest rewritten: runs of
// separators become one, "." components go, ".." takes away the component
// before it (at the root it goes alone), and no separator is left at the
// end. `separator` is put between components; alsoSlash makes "/" count as
// one too. "/a//b/./c/../" with root 1 gives "/a/b"; "/.." gives "/".
// Links are not looked at: "a/link/.." gives "a".
std::string lexicallyNormal(std::string_view path, std::size_t rootLength, char separator, bool alsoSlash);

}  // namespace morvick
