/*
 * POSIX terminal queries: isatty on the stream's descriptor, the window width from the TIOCGWINSZ
 * ioctl (0 when it fails), and SIGHUP as the hang-up signal.
 */
#include <sys/ioctl.h>
#include <csignal>
#include <unistd.h>

#include "platform/terminal.h"

namespace morvick::platform {

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

int terminalColumns(std::FILE* stream) {
    winsize ws{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &ws) != 0) return 0;
    return ws.ws_col;
}

int hangupSignal() { return SIGHUP; }

}  // namespace morvick::platform
