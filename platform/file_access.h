#pragma once
// Reading a file whole, as the read test does: open for reading only (leaving
// access times alone where the system allows), plain reads, close.

#include <cstdint>
#include <string>

namespace morvick::platform {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// Not a system code: what openForReading() gives in *error when the path no
// longer names a regular file (a FIFO or device put in its place), which is
// no failure of the system.
inline constexpr int kNotRegularFile = -1;

// kNoFile when the file cannot be opened or is not a regular file any more
// (a FIFO put in its place would block the read); *error then holds the
// system's code, or kNotRegularFile. May throw only where a test's fault
// hooks throw, which stands for a fault raised by the open call itself.
FileHandle openForReading(const std::string& path, int* error = nullptr);

// Bytes read, fewer than count only at the end of the file (0 there) or when
// the system failed after part of the count came in; -1 when nothing could
// be read. *error is 0 when the read ended normally (count bytes, or the end
// of the file), else the system's code of the failure, whether or not part of
// the count came in first.
std::int64_t readFile(FileHandle file, void* buffer, std::uint32_t count, int* error = nullptr);

void closeFile(FileHandle file);

// Drops the file's pages from the system's cache so that the next read comes
// from the device or the share. False where it did not happen; *error then
// holds the system's code (0 where the system has no way to do it at all).
bool dropCachedPages(FileHandle file, int* error = nullptr);

// False where the system has no way to drop a file's cached pages at all
// (Windows), so that a front end refuses to promise cold reads instead of
// timing warm ones under that name.
bool canDropCachedPages();

// Text of a system error code, for messages that name the cause.
std::string errorText(int error);

}  // namespace morvick::platform
