// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Writing one output file so that it is either complete or not there at all.
#ifndef PELLUCOR_ROM_OUTPUT_FILE_H_
#define PELLUCOR_ROM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/file_id.h"

namespace pellucor {

enum class OutputStatus : std::uint8_t {
  kWritten,
  kAttributesLost,  // in place and stored, but without some of what the file it replaced kept:
                    // its access list or extended attributes; it gives no one more than that did
  kUnconfirmed,  // in place at its name, but its directory could not be opened, synced or closed
                 // afterwards, so the disk may not hold the new entry yet
  kOpenFailed,   // the file could not be created, or its name must not be written
  kWriteFailed,  // a write, the sync, the close or the rename failed, or memory ran out
  kReadFailed,   // a read of what was being copied failed
};

// Writes the file `name` whole or not at all, never onto the file `input`. `fill` writes into a
// new, empty temporary beside `name` (a descriptor open for reading and writing, with the mode of
// the file it replaces, or 0666 less the umask: see platform::createNewFile) and returns kWritten
// or its failure; the temporary is then synced, renamed onto
// `name`, and the directory synced, so that after a crash `name` holds the earlier file or the
// whole new one. Before the sync the temporary takes what it is to keep of the earlier file at
// `name` (see platform::keepAttributes). Returns kWritten; kAttributesLost when it could not;
// kUnconfirmed when the directory's sync failed (the new file is in place); kOpenFailed,
// writing nothing, when `name` is `input` (by identity, through any path or link), a directory,
// a file the user may not write or replace, or something the system cannot tell of, or when no
// temporary can be made; otherwise the failure. On every failure before the rename, and on an
// exception from `fill`, the temporary is removed and `name` keeps what it held. A symbolic link
// at `name` is replaced, not followed. Temporaries of `name`'s that are over an hour old, left by
// runs that were killed, are removed first.
OutputStatus writeOutputFile(const char* name, const FileId& input,
                             const std::function<OutputStatus(int fd)>& fill);

// Removes the temporary of the writeOutputFile in progress, if any, so that a run ended by a signal
// or a console event leaves none behind. Async-signal-safe. On another thread (a console event on
// Windows), call it holding platform::lockTemporaries(), and keep that to the process's end.
void removePendingOutput();

// Writes all `size` bytes at the descriptor's position, resuming after short writes; false when a
// write fails.
bool writeAll(int fd, const void* data, std::size_t size);

// Writes all `size` bytes at `offset`, growing the file (with zeros in between) if needed; false
// when a write fails. The descriptor's position afterwards is unspecified.
bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_OUTPUT_FILE_H_
