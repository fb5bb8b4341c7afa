#include "text/utf8.h"

namespace morvick {

// Any byte but "/" and NUL may be in a name, the backslash too.
const bool kBackslashInNames = true;

}  // namespace morvick
