#include <windows.h>
#include <io.h>

#include "platform/terminal.h"

namespace morvick::platform {

// _isatty alone is true for every character device, NUL included, so output
// sent to NUL would get a live progress line; only a console has a mode.
bool isTerminal(std::FILE* stream) {
    const int fd = ::_fileno(stream);
    if (fd < 0) return false;
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE || ::GetFileType(h) != FILE_TYPE_CHAR) return false;
    DWORD mode;
    return ::GetConsoleMode(h, &mode) != 0;
}

// The console's visible window, not its buffer, which is often far wider.
int terminalColumns(std::FILE* stream) {
    const int fd = ::_fileno(stream);
    if (fd < 0) return 0;
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (h == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(h, &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int hangupSignal() { return 0; }

}  // namespace morvick::platform
