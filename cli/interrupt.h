#pragma once
// Ctrl-C (SIGINT) and SIGTERM: the first asks the run to stop and report what
// it measured. A second within a second of the first is taken as the same
// request (`timeout` sends one to the program and one to its process group),
// so the partial result still comes out; a later one ends the program at
// once, as usual.

namespace morvick::cli {

// Safe to call more than once.
void installInterruptHandler();
bool interrupted();

}  // namespace morvick::cli
