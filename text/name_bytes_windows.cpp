#include "text/utf8.h"

namespace morvick {

// The backslash separates the parts of a path; no name holds one.
const bool kBackslashInNames = false;

}  // namespace morvick
