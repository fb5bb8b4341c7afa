#include "platform/kernel_files.h"

namespace morvick::platform {

// Windows keeps no kernel state in files that a walk could reach.
bool onKernelFileSystem(FileHandle) { return false; }

}  // namespace morvick::platform
