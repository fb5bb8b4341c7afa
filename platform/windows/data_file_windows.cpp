/*
 * Keeps the program's data files on Windows. It finds the local application-data folder and makes
 * any folders missing on the way to it. It appends whole lines to a shared log, reads a file at
 * once under a size cap, and writes a new file through a handle that the caller closes with
 * closeWritten. Paths cross to the system through toSystemPath, and failures come back as
 * GetLastError codes, or as kNotRegularFile or kFileTooLarge, through the optional error pointer.
 */
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/data_file.h"
#include "platform/fault_hooks.h"
#include "platform/windows/wide_text.h"

namespace morvick::platform {
namespace {

HANDLE asHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

bool writeWhole(HANDLE h, std::string_view data, int* error) {
    while (!data.empty()) {
        // WriteFile takes a DWORD count, so longer data goes out in chunks of at most 1 GiB.
        const DWORD chunk = data.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(data.size());
        DWORD written = 0;
        if (!::WriteFile(h, data.data(), chunk, &written, nullptr)) {
            if (error) *error = static_cast<int>(::GetLastError());
            return false;
        }
        // A write that moves no bytes is reported as ERROR_WRITE_FAULT, so the loop cannot spin
        // forever.
        if (written == 0) {
            if (error) *error = ERROR_WRITE_FAULT;
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

}  // namespace

std::string localDataDirectory(std::string& problem) {
    if (const wchar_t* env = ::_wgetenv(L"LOCALAPPDATA"); env && env[0]) {
        std::string dir = windows::toUtf8(env);
        while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
        return dir;
    }
    wchar_t path[MAX_PATH];
    // Only when LOCALAPPDATA is unset or empty is the shell's folder lookup asked.
    const HRESULT hr = ::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(hr)) {
        problem = "the system names no local application-data folder";
        return {};
    }
    return windows::toUtf8(path);
}

bool makeDirectories(const std::string& directory, int* error) {
    // Each prefix that ends at a separator or at the path's end is created in turn: "C:\a\b" tries
    // "C:" (skipped), then "C:\a", then "C:\a\b".
    for (std::size_t at = 1; at <= directory.size(); ++at) {
        if (at < directory.size() && directory[at] != '\\' && directory[at] != '/') continue;
        const std::string part = directory.substr(0, at);
        // A drive ("C:") or a share's root ("\\server\share") is no folder to make.
        if (part.empty() || part.back() == ':' || part.back() == '\\' || part.back() == '/') continue;
        const std::wstring wide = windows::toSystemPath(part);
        if (::CreateDirectoryW(wide.c_str(), nullptr)) continue;
        const DWORD cause = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        // A failed create is fine whenever the prefix already is a directory, whatever the cause.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // The leading parts of a UNC path (\\server, \\server\share) cannot be
        // made or looked up as folders; the next part tells.
        if (part.rfind("\\\\", 0) == 0 && std::count(part.begin(), part.end(), '\\') <= 3) continue;
        // ERROR_ALREADY_EXISTS with no directory there means something other than a folder holds
        // the name, so it is reported as ERROR_DIRECTORY.
        if (error) *error = static_cast<int>(cause == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : cause);
        return false;
    }
    return true;
}

bool appendLine(const std::string& path, std::string_view line, int* error) {
    if (FaultHooks* hooks = faultHooks()) {
        if (const int injected = hooks->appendFile(path)) {
            if (error) *error = injected;
            return false;
        }
    }
    const std::wstring wide = windows::toSystemPath(path);
    // FILE_APPEND_DATA puts every write at the file's end, and FILE_READ_DATA lets the last byte
    // be read. OPEN_ALWAYS creates a missing file, and the sharing lets other readers and writers
    // keep the log open.
    const HANDLE h = ::CreateFileW(wide.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = static_cast<int>(::GetLastError());
        return false;
    }
    // A pipe or device under the name is refused instead of being written to.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        if (error) *error = kNotRegularFile;
        ::CloseHandle(h);
        return false;
    }
    std::string text;
    LARGE_INTEGER size{};
    // When the last byte of a non-empty file is not a newline, one is put first, so a file ending
    // "abc" gets "\n", the line and "\n", and no line runs on from an unfinished one.
    if (::GetFileSizeEx(h, &size) && size.QuadPart > 0) {
        OVERLAPPED at{};
        const std::uint64_t last = static_cast<std::uint64_t>(size.QuadPart - 1);
        at.Offset = static_cast<DWORD>(last);
        at.OffsetHigh = static_cast<DWORD>(last >> 32);
        // Starting as '\n' means a failed read adds no extra newline.
        char c = '\n';
        DWORD got = 0;
        if (::ReadFile(h, &c, 1, &got, &at) && got == 1 && c != '\n') text.push_back('\n');
    }
    text.append(line);
    text.push_back('\n');
    // The newline fix, the line and its newline go out together through one writeWhole call.
    const bool ok = writeWhole(h, text, error);
    ::CloseHandle(h);
    return ok;
}

bool isMissingFileError(int error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool isNoReaderError(int) { return false; }

bool readWholeFile(const std::string& path, std::string& text, int* error, std::uint64_t maxBytes) {
    text.clear();
    if (FaultHooks* hooks = faultHooks()) {
        if (const int injected = hooks->openFile(path)) {
            if (error) *error = injected;
            return false;
        }
    }
    const std::wstring wide = windows::toSystemPath(path);
    const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = static_cast<int>(::GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    // Refused before any read: a handle that is no disk file, a size that cannot be read, or a
    // size above maxBytes.
    const int refused = ::GetFileType(h) != FILE_TYPE_DISK ? kNotRegularFile
                        : !::GetFileSizeEx(h, &size)        ? static_cast<int>(::GetLastError())
                        : static_cast<std::uint64_t>(size.QuadPart) > maxBytes ? kFileTooLarge
                                                                                 : 0;
    if (refused) {
        if (error) *error = refused;
        ::CloseHandle(h);
        return false;
    }
    char buffer[65536];
    for (;;) {
        // The cap is checked again before each read, because the file may grow after
        // GetFileSizeEx.
        if (text.size() > maxBytes) {
            if (error) *error = kFileTooLarge;
            ::CloseHandle(h);
            return false;
        }
        DWORD got = 0;
        if (!::ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
            if (error) *error = static_cast<int>(::GetLastError());
            ::CloseHandle(h);
            return false;
        }
        // A read of zero bytes is the end of the file.
        if (got == 0) break;
        text.append(buffer, got);
    }
    ::CloseHandle(h);
    return true;
}

FileHandle createForWriting(const std::string& path, int* error) {
    const std::wstring wide = windows::toSystemPath(path);
    // CREATE_ALWAYS creates the file or truncates an existing one; others may read it meanwhile
    // but not write it.
    const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && error) *error = static_cast<int>(::GetLastError());
    // A failed open returns INVALID_HANDLE_VALUE as the handle, with the code in *error.
    return reinterpret_cast<FileHandle>(h);
}

bool writeAll(FileHandle file, std::string_view data, int* error) { return writeWhole(asHandle(file), data, error); }

bool closeWritten(FileHandle file, int* error) {
    if (::CloseHandle(asHandle(file))) return true;
    if (error) *error = static_cast<int>(::GetLastError());
    return false;
}

}  // namespace morvick::platform
