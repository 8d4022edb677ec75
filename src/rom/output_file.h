// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Writing one output file so that it is either complete or not there at all.
#ifndef PELLUCOR_ROM_OUTPUT_FILE_H_
#define PELLUCOR_ROM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "rom/input_image.h"

namespace pellucor {

enum class OutputStatus {
  kWritten,
  kUnconfirmed,  // in place at its name, but its directory could not be opened, synced or closed
                 // afterwards, so the disk may not hold the new entry yet
  kOpenFailed,   // the file could not be created, or its name must not be written
  kWriteFailed,  // a write, the sync, the close or the rename failed, or memory ran out
  kReadFailed,   // a read of what was being copied failed
};

// Writes the file `name` through `fill`, which receives a descriptor of a new, empty temporary
// file (open for reading and writing) and returns kWritten, or the failure that stopped it.
//
// The temporary file is created beside `name`, with the permissions of an ordinary new file
// (0666 less the umask). Its data is synced to the disk, and only then is it renamed onto `name`
// and the directory synced, so that a crash at any moment leaves at `name` either the earlier
// file or the whole new one. On any failure before the rename, and on an exception thrown by
// `fill` (which is not passed on), the temporary is removed and whatever was at `name` is left
// as it was. Once the rename is done the new file stays at `name`: kUnconfirmed when the
// directory's sync did not succeed. While the temporary exists, removePendingOutput() removes
// it, from the moment its creation begins.
//
// kOpenFailed, with nothing written, when `name` is the file `input` (by identity: the same path,
// a hard link or a symbolic link to it), when it is held by a directory or by a file the user may
// not write, or when the temporary file cannot be created. A symbolic link at `name` is replaced,
// never followed.
OutputStatus writeOutputFile(const char* name, const FileId& input,
                             const std::function<OutputStatus(int fd)>& fill);

// Removes the temporary file of the writeOutputFile in progress, if any, so that a run ended by a
// signal or a console event leaves none behind. Only async-signal-safe calls: for a signal handler
// or a console control handler.
void removePendingOutput();

// Writes all `size` bytes at the descriptor's position, resuming after short writes.
bool writeAll(int fd, const void* data, std::size_t size);

// Writes all `size` bytes at `offset`, growing the file (with zeros in between) if needed. The
// descriptor's position afterwards is unspecified.
bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_OUTPUT_FILE_H_
