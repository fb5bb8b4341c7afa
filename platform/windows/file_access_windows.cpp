// Files are opened with no sharing at all, so a file that another program has
// open (for reading or writing) cannot be opened, and reads go through
// _lread: one system read per call, with no buffering of the program's own
// between the file and the timing. A count shorter than asked is returned as
// it comes (the read test takes it for the end of the file).
//
// _lread takes an HFILE, a 32-bit int. That is sound for a HANDLE on 64-bit
// Windows: kernel handles there carry only 32 significant bits (so that 32-
// and 64-bit programs can pass them to each other), and truncating and
// sign-extending them back is documented as safe. The conversion lives in
// asHfile() alone.

#include <windows.h>

#include <string>

#include "platform/data_file.h"
#include "platform/fault_hooks.h"
#include "platform/file_access.h"
#include "platform/windows/wide_text.h"

namespace morvick::platform {
namespace {

static_assert(sizeof(FileHandle) >= sizeof(HANDLE));
// kNoFile (-1) is INVALID_HANDLE_VALUE, so a failed CreateFileW needs no mapping.
static_assert(kNoFile == -1);

HANDLE asHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
HFILE asHfile(FileHandle file) { return static_cast<HFILE>(HandleToLong(asHandle(file))); }

}  // namespace

// Files are opened by their whole path: the search gives no directory handle
// to open them relative to (`directory` is always -1 here).
FileHandle openForReading(const std::string& path, int* error, std::int64_t* size, std::intptr_t, std::size_t,
                          bool* lookupFailed, std::int64_t* allocated, std::uint64_t* device) {
    if (size) *size = -1;
    if (device) *device = 0;
    if (allocated) *allocated = -1;
    if (lookupFailed) *lookupFailed = false;
    if (FaultHooks* hooks = faultHooks()) {
        if (int e = hooks->openFile(path)) {
            if (error) *error = e;
            return kNoFile;
        }
    }
    // No caching hint (such as FILE_FLAG_SEQUENTIAL_SCAN): it would change
    // the system's read-ahead, and with it the very figures being measured.
    const std::wstring wide = windows::toSystemPath(path);
    const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, 0 /* no sharing */, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = static_cast<int>(::GetLastError());
        return kNoFile;
    }
    // A device or pipe in a file's place would block or never end.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        if (error) *error = kNotRegularFile;
        return kNoFile;
    }
    if (size) {
        // The listing gives sizes on Windows, so the read test never asks.
        LARGE_INTEGER n;
        if (::GetFileSizeEx(h, &n)) *size = static_cast<std::int64_t>(n.QuadPart);
    }
    if (allocated) {
        // What the file takes on the volume: below its size when it is
        // sparse or compressed. Unknown (-1) where the volume does not say.
        FILE_STANDARD_INFO info;
        if (::GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info))
            *allocated = static_cast<std::int64_t>(info.AllocationSize.QuadPart);
    }
    const FileHandle file = reinterpret_cast<FileHandle>(h);
    if (FaultHooks* hooks = faultHooks()) hooks->fileOpened(path, file);
    if (error) *error = 0;
    return file;
}

// One system read a call: a short read is the end here, so knownLeft has
// no read to spare.
std::int64_t readFile(FileHandle file, void* buffer, std::uint32_t count, int* error, std::int64_t) {
    if (error) *error = 0;
    if (file == kNoFile) {
        if (error) *error = ERROR_INVALID_HANDLE;
        return -1;
    }
    FaultHooks* hooks = faultHooks();
    if (hooks) {
        if (int e = hooks->readFile(file, count)) {
            ::SetLastError(static_cast<DWORD>(e));
            if (error) *error = e;
            hooks->fileRead(file, -1);
            return -1;
        }
    }
    const UINT n = ::_lread(asHfile(file), buffer, count);
    const std::int64_t result = n == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<std::int64_t>(n);
    if (result < 0 && error) *error = static_cast<int>(::GetLastError());
    if (hooks) hooks->fileRead(file, result);
    return result;
}

bool closeFile(FileHandle file, int* error) {
    if (error) *error = 0;
    if (file == kNoFile) return true;
    FaultHooks* hooks = faultHooks();
    const int injected = hooks ? hooks->closeFile(file) : 0;
    int e = ::CloseHandle(asHandle(file)) ? 0 : static_cast<int>(::GetLastError());
    if (injected != 0) e = injected;
    if (error) *error = e;
    return e == 0;
}

// Windows has no call that drops one file's pages from the cache. The one
// lever, opening the file again without buffering, takes a second open, which
// the no-sharing open that the read test holds rules out. So this always
// reports that it did not happen, with no system code (front ends refuse to
// promise cold reads here: canDropCachedPages()).
bool dropCachedPages(FileHandle file, int* error) {
    (void)file;
    if (error) *error = 0;
    return false;
}

bool canDropCachedPages() { return false; }

std::optional<DirIdentity> fileIdentity(const std::string& path, std::intptr_t, std::size_t) {
    // Attributes only, any sharing: the file may be open for writing (a log).
    const HANDLE h = ::CreateFileW(windows::toSystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    if (!known) return std::nullopt;
    return DirIdentity{info.dwVolumeSerialNumber,
                       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::int64_t regularFileSize(const std::string& path, std::intptr_t, std::size_t, int* error) {
    *error = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(windows::toSystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD e = ::GetLastError();
        // As a listing leaves out a name that is gone.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return -1;
        *error = static_cast<int>(e);
        return -1;
    }
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::string errorText(int error) {
    if (error == kNotRegularFile) return "not a regular file (a pipe, a device or a folder)";
    if (error == kFileTooLarge) return "larger than what is read of such a file";
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result;
    if (n && text) {
        result = windows::toUtf8(std::wstring_view(text, n));
        ::LocalFree(text);
    }
    // The system's texts end in ".\r\n"; messages add their own punctuation.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ' ||
                               result.back() == '.'))
        result.pop_back();
    if (result.empty()) result = "system error " + std::to_string(error);
    return result;
}

}  // namespace morvick::platform
