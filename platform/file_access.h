#pragma once
// Reading a file whole, as the read test does: open for reading only (leaving
// access times alone where the system allows), plain reads, close.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/dir_entry.h"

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
//
// *size, when asked for, gets the open file's size from the look-up that the
// check for a regular file makes anyway (-1 when the open failed). With
// `directory` (a reader's handleForOpening(), not -1) the file is opened
// relative to that directory, by the part of `path` after nameAt, which must
// be the file's name in it; `path` stays the file's whole path for the fault
// hooks and for messages.
//
// *lookupFailed, when asked for, is true when the file opened but the look-up
// of the open file failed (*error then holds that code): that look-up stands
// for the listing's, which gave no size, and so does the fault hooks'
// statEntry() (directory text: `path` up to nameAt) when *size is asked for.
//
// *allocated, when asked for, gets the bytes the file takes on its medium
// (POSIX: st_blocks x 512 from the same look-up; Windows: the allocation
// size of the open file), which is far below the size for a sparse,
// compressed or deduplicated file; -1 when unknown or when the open failed.
//
// *device, when asked for, gets the open file's device number (as
// DirIdentity::device gives it) from that same look-up, so that a file on
// another file system than its directory's can be told at no extra cost; 0
// where unknown (Windows) or when the open failed.
FileHandle openForReading(const std::string& path, int* error = nullptr, std::int64_t* size = nullptr,
                          std::intptr_t directory = -1, std::size_t nameAt = 0, bool* lookupFailed = nullptr,
                          std::int64_t* allocated = nullptr, std::uint64_t* device = nullptr);

// Bytes read, fewer than count only at the end of the file (0 there) or when
// the system failed after part of the count came in; -1 when nothing could
// be read. *error is 0 when the read ended normally (count bytes, or the end
// of the file), else the system's code of the failure, whether or not part of
// the count came in first.
//
// A system read may hand over less than asked before the end (a share that
// answers in pieces), so a short system read is followed by another, up to
// the count, a read of 0 or a failure. knownLeft, when not -1, is what the
// file still held when it was opened, less what was read since: a short
// system read that brings in at least that much is the end of the file, and
// the read of 0 that would only confirm it is not made.
std::int64_t readFile(FileHandle file, void* buffer, std::uint32_t count, int* error = nullptr,
                      std::int64_t knownLeft = -1);

// False when the system reported a failure of the close (*error then holds
// its code): a network or FUSE file system may say only here that the file's
// data did not all arrive. The handle is gone either way.
bool closeFile(FileHandle file, int* error = nullptr);

// Drops the file's pages from the system's cache so that the next read comes
// from the device or the share. False where it did not happen; *error then
// holds the system's code (0 where the system has no way to do it at all).
bool dropCachedPages(FileHandle file, int* error = nullptr);

// False where the system has no way to drop a file's cached pages at all
// (Windows), so that a front end refuses to promise cold reads instead of
// timing warm ones under that name.
bool canDropCachedPages();

// The device and file number of what `path` names, links followed; empty
// when it cannot be looked up. With `directory` (a reader's
// handleForOpening(), not -1) the name after nameAt is looked up in it, as
// openForReading() does.
std::optional<DirIdentity> fileIdentity(const std::string& path, std::intptr_t directory = -1,
                                        std::size_t nameAt = 0);

// The size of the regular file that `path` names, links followed, as a
// listing's look-up gives it (the fault hooks' statEntry() stands for that
// look-up, with `path` up to nameAt as the directory text). With `directory`
// (a reader's handleForOpening(), not -1) the name after nameAt is looked up
// in it. -1 with *error 0 when the name no longer leads to a regular file (it
// went, or a link leads nowhere, or something else took its place), which is
// no failure; -1 with *error the system's code when the look-up was refused.
std::int64_t regularFileSize(const std::string& path, std::intptr_t directory, std::size_t nameAt, int* error);

// Text of a system error code, for messages that name the cause.
std::string errorText(int error);

}  // namespace morvick::platform
