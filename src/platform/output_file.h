// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Writing one output file so that it is either complete or not there at all.
#ifndef PELLUCOR_PLATFORM_OUTPUT_FILE_H_
#define PELLUCOR_PLATFORM_OUTPUT_FILE_H_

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

// Writes `name` whole or not at all, never onto the file `input`: `fill` writes a new temporary
// beside it, which takes what it keeps of the earlier file (platform::keepAttributes), is synced
// and renamed onto `name` (a link there is replaced, not followed). kOpenFailed, writing nothing,
// when `name` is `input` by identity, a directory, unwritable or unreplaceable, or cannot be
// looked at; kAttributesLost when the temporary could not keep all; kUnconfirmed when only the
// directory's sync failed; else kWritten or the failure. Removes the temporaries of `name` that
// killed runs left, once over an hour old.
OutputStatus writeOutputFile(const char* name, const FileId& input,
                             const std::function<OutputStatus(int fd)>& fill);

// Removes the temporary of the writeOutputFile in progress, if any, so that a run ended by a signal
// or a console event leaves none behind. Async-signal-safe. On another thread (a console event on
// Windows), call it holding platform::lockTemporaries(), and keep that to the process's end.
void removePendingOutput();

// Writes all `size` bytes at the descriptor's position; false when a write fails.
bool writeAll(int fd, const void* data, std::size_t size);

// Writes all `size` bytes at `offset` (the position may move); false when a write fails.
bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size);

}  // namespace pellucor

#endif  // PELLUCOR_PLATFORM_OUTPUT_FILE_H_
