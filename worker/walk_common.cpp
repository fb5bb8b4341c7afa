#include "worker/work_core.h"

namespace morvick {

bool collectSubdirectories(platform::DirectoryReader& reader, RunControl& control, std::vector<std::string>& names) {
    for (const platform::DirEntry& e : reader.listSubdirectories()) {
        if (!control.checkpoint()) return false;
        if (e.name == "." || e.name == "..") continue;
        names.emplace_back(e.name);
    }
    return true;
}

}  // namespace morvick
