#pragma once
// Ctrl-C (SIGINT), SIGTERM and SIGHUP (a session that dropped): the first asks the run to stop and report what
// it measured. A second within a second of the first is taken as the same
// request (`timeout` sends one to the program and one to its process group),
// so the partial result still comes out; a later one ends the program at
// once, as usual.

#include <string>

namespace morvick::cli {

// Safe to call more than once.
void installInterruptHandler();
bool interrupted();

// Marks, for its lifetime, a wait on this thread that a signal cannot cut
// short and that may last for good: a write to a log on a FIFO or a share
// that stopped taking data, the report on a pipe nobody reads. A signal that
// comes during it, the first one included, ends the program at once with
// "morvick-cli: interrupted while WHAT" on stderr and exit code 130: the
// run cannot get past the wait to print anything more. `what` is cut to a
// kilobyte; an empty one marks nothing. Marks do not nest: an inner one
// changes nothing.
class BlockingWait {
public:
    explicit BlockingWait(const std::string& what);
    ~BlockingWait();
    BlockingWait(const BlockingWait&) = delete;
    BlockingWait& operator=(const BlockingWait&) = delete;

private:
    bool marked_ = false;
};

}  // namespace morvick::cli
