/*
 * Decides whether two output paths name one file. When both files exist, it compares their
 * identities. When neither exists, it compares the absolute paths, or the final names and the
 * identities of their folders. When exactly one exists, they are different files.
 */
#include "cli/same_file.h"

#include "platform/file_access.h"
#include "platform/path_text.h"

namespace morvick::cli {
namespace {

// The folder part and the name of an absolute path text.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t cut = path.find_last_of(platform::kDirSeparator == '/' ? "/" : "\\/");
    if (cut == std::string::npos) {
        folder.clear();
        name = path;
        return;
    }
    // A cut at position 0 keeps the root: "/x" gives folder "/" and name "x".
    folder = path.substr(0, cut == 0 ? 1 : cut);
    name = path.substr(cut + 1);
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const auto idA = platform::fileIdentity(a), idB = platform::fileIdentity(b);
    if (idA && idB) return *idA == *idB;
    if (idA || idB) return false;
    const std::string absA = platform::absoluteDirectory(a), absB = platform::absoluteDirectory(b);
    if (absA == absB) return true;
    std::string folderA, nameA, folderB, nameB;
    splitPath(absA, folderA, nameA);
    splitPath(absB, folderB, nameB);
    if (nameA.empty() || nameA != nameB) return false;
    const auto inA = platform::fileIdentity(folderA), inB = platform::fileIdentity(folderB);
    return inA && inB && *inA == *inB;
}

}  // namespace morvick::cli
