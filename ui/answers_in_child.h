#pragma once
// A question to a mount asked by a small child process, not by a thread of
// the window's: a share whose server stopped answering can hold the asker in
// the kernel for as long as it is dead, beyond the reach of any signal, and a
// process does not end while one of its threads is held. Held in a child, it
// is the child that stays (stdin, stdout and stderr on /dev/null and every
// other descriptor closed, so that no pipe a shell reads is kept open); the
// window's process can end at once.

#include <string>

// Whether `path` answers: a child stats it and asks for its volume's figures
// (statfs), and says so on a pipe. True when the child answered within `ms`,
// whatever the answer (a path that does not exist answers too), and when no
// child could be made (the caller then asks in its own thread, as before).
// False when it did not answer in time: the child is killed and reaped on a
// thread of its own. Blocks the calling thread for up to `ms`: never the
// window's thread.
bool answersInTime(const std::string& path, int ms);
