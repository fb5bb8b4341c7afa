/*
 * Gives the program's arguments as UTF-8 on Windows by splitting the wide command line again,
 * rather than taking argv's narrow text.
 */
#include <windows.h>
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/windows/wide_text.h"

namespace morvick::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int n = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    // When the system cannot split the line, argv is copied as it stands.
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) args.push_back(windows::toUtf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

}  // namespace morvick::platform
