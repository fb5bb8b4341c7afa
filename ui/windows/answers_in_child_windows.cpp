#include "ui/answers_in_child.h"

// Not supported on Windows: a thread held by a share does not keep the
// process from ending there, so the question is asked in the caller's thread.
bool answersInTime(const std::string&, int) { return true; }
