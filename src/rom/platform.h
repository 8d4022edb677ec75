// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The operating system's file calls that the input and the outputs need, behind one interface
// with one implementation per platform (platform_posix.cc, platform_windows.cc). Descriptors
// are the C runtime's; on Windows they are open in binary mode.
#ifndef PELLUCOR_ROM_PLATFORM_H_
#define PELLUCOR_ROM_PLATFORM_H_

#include <cstddef>
#include <cstdint>

#include "rom/file_id.h"

namespace pellucor::platform {

// The characters that separate a path's directory from its file name.
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\:";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

// Opens `path` for reading in binary mode without ever waiting: a FIFO with no writer, or a
// device that would block, opens at once. Reads of the descriptor then block as usual.
// -1 on failure.
int openForReading(const char* path);

// What an open file is: only an ordinary file on disk holds an image.
enum class FileKind { kRegular, kDirectory, kOther };

// The identity, the kind and the length of the open file `fd` (the length 0 for anything but an
// ordinary file). False when they cannot be told.
bool describeOpenFile(int fd, FileId& id, FileKind& kind, std::uint64_t& size);

// What lies at a name, the name itself: a symbolic link there is not followed.
enum class NameUse {
  kFree,         // nothing, or nothing that can be told
  kDirectory,    // a directory
  kUnwritable,   // a file the user may not write
  kReplaceable,  // anything else: a file, a link
};
NameUse nameUse(const char* name);

// Creates `path` new and empty, open for reading and writing, with the permissions of an
// ordinary new file, never reusing anything already there. -1 on failure; `exists` then tells
// whether something held the name.
int createNewFile(const char* path, bool& exists);

bool closeFile(int fd);

// Has the data of the open file `fd` reach the disk. False when the device reports a failure.
bool syncFile(int fd);

// Puts the file `from` in the place of `to` in one step, replacing whatever file is at `to`, and
// has the new entry reach the disk. kFailed when the rename failed (`to` then is as it was);
// kUnconfirmed when the directory could not be opened, synced or closed afterwards (the new file
// is then at `to` and `from` is gone, but the entry may not be on the disk yet).
enum class Replacement { kDurable, kUnconfirmed, kFailed };
Replacement replaceFile(const char* from, const char* to);

// Removes the file at `path`, if it can. Safe to call from a signal handler on POSIX (one
// unlink) and from the console control handler's thread on Windows.
void removeFile(const char* path);

unsigned long processId();

// Reads up to `size` bytes at `offset`: the count read, 0 at the end, -1 on failure.
long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset);

// Writes up to `size` bytes at the descriptor's position, or at `*offset` when given (which may
// move the position): the count written, -1 on failure.
long long writeSome(int fd, const void* data, std::size_t size, const std::uint64_t* offset);

// Has the kernel copy `from`, from `*offset` to its end, to `to` at its position, file to file,
// advancing `*offset` as it goes. kStopped, with `*offset` where the kernel stopped, when it
// cannot copy between these files or a call failed; the rest must then be copied some other
// way, which also tells a failed read from a failed write.
enum class KernelCopy { kDone, kStopped };
KernelCopy copyInKernel(int from, int to, std::uint64_t* offset);

}  // namespace pellucor::platform

#endif  // PELLUCOR_ROM_PLATFORM_H_
