#pragma once
// Ctrl-C: the first one asks the run to stop and report what it measured; a
// second one ends the program at once, as usual.

namespace morvick::cli {

void installInterruptHandler();
bool interrupted();

}  // namespace morvick::cli
