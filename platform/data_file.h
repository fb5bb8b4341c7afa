#pragma once
// Files the program writes of its own: the run history and the per-file and
// timeline logs. Paths are UTF-8 text, as everywhere in the engine.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_access.h"

namespace morvick::platform {

// The folder where this user's application data lives on this machine:
// $XDG_DATA_HOME, or ~/.local/share when that is unset or not an absolute
// path (POSIX); the local application-data folder (%LOCALAPPDATA%) on
// Windows. No separator at the end. Empty when the system gives no such
// folder (no home directory); `problem` then says why.
std::string localDataDirectory(std::string& problem);

// Makes the directory and every missing one above it. True when it exists
// afterwards (made now or before); false with the system's code in *error
// when a part cannot be made or is not a directory. Private: the parts made
// here are for the user alone (0700 on POSIX, as the base-directory rules
// ask of the folders under the data home); parts already there are left as
// they are.
bool makeDirectories(const std::string& directory, int* error = nullptr);

// Appends one line (`line` without its end; an LF is added) to the file,
// which is made when missing, for the user alone (0600 on POSIX), in a single
// append-mode write, so the bytes already there are never rewritten and two
// programs appending at once do not interleave within a line. When the file
// does not end in an LF (an earlier writer was stopped mid-line), an LF goes
// first so that this line stays whole. False with the system's code in
// *error when the file cannot be opened or the write fails or falls short,
// and with kNotRegularFile when the path names no regular file (a FIFO
// would take a short line and lose it, or hold a long one for ever). Consults
// the fault hooks' appendFile.
bool appendLine(const std::string& path, std::string_view line, int* error = nullptr);

// True when the code says that the file or a directory on its path does not
// exist (ENOENT; ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND).
bool isMissingFileError(int error);

// Not a system code: what readWholeFile() gives in *error for a file larger
// than it was asked to take.
inline constexpr int kFileTooLarge = -2;

// The whole file into `text`, opened so that a writer appending at the same
// time is not shut out. False with the system's code in *error when it cannot
// be opened or a read fails (isMissingFileError() tells a file not made yet);
// `text` then holds what was read before. What is not a regular file (a
// FIFO, which would hold the read for ever; a device such as /dev/zero,
// which never ends) is not read: false with kNotRegularFile. A file of more
// than maxBytes is not read either: false with kFileTooLarge. Consults the
// fault hooks' openFile.
bool readWholeFile(const std::string& path, std::string& text, int* error = nullptr,
                   std::uint64_t maxBytes = UINT64_MAX);

// Makes the file empty, or makes it, for writing from the start. kNoFile when
// that fails, with the system's code in *error. Never waits for a reader: a
// FIFO that nobody reads fails at once (isNoReaderError()), and one that is
// read is written to as a file is, each write waiting for the reader.
FileHandle createForWriting(const std::string& path, int* error = nullptr);

// True when the code says that createForWriting() met a FIFO with no reader
// (ENXIO; never on Windows, whose named pipes are not in the file system).
bool isNoReaderError(int error);

// Writes all of `data`, going on after short writes. False with the system's
// code in *error when a write fails (a full disk, a share gone); part of the
// data may then have been written.
bool writeAll(FileHandle file, std::string_view data, int* error = nullptr);

// Closes a file from createForWriting(). False with the system's code in
// *error when the close reports a failed write (a share or a disk that
// delayed the error to the close); the handle is released either way.
bool closeWritten(FileHandle file, int* error = nullptr);

}  // namespace morvick::platform
