// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The operating system's file calls that the input and the outputs need, behind one interface
// with one implementation per platform (platform_posix.cc, platform_windows.cc). Descriptors
// are the C runtime's; on Windows they are open in binary mode.
#ifndef PELLUCOR_PLATFORM_PLATFORM_H_
#define PELLUCOR_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_id.h"

namespace pellucor::platform {

// The characters that separate a path's directory from its file name.
#ifdef _WIN32
inline constexpr const char* kPathSeparators = "/\\:";
#else
inline constexpr const char* kPathSeparators = "/";
#endif

// The line end of a text file: "\r\n" on Windows, "\n" elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kTextFileLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextFileLineEnd = "\n";
#endif

// Opens `path` for reading in binary mode, returning the descriptor or -1 on failure. The open
// never waits (a FIFO without a writer opens at once); reads then block as usual.
int openForReading(const char* path);

// The identity of the file at `path`, following symbolic links; false when nothing is there.
bool fileIdOf(const char* path, FileId& id);

// What an open file is: only an ordinary file on disk holds an image.
enum class FileKind : std::uint8_t { kRegular, kDirectory, kOther };

// Gives the identity, the kind and the length (0 unless an ordinary file) of the open file `fd`,
// returning false when the system cannot tell them.
bool describeOpenFile(int fd, FileId& id, FileKind& kind, std::uint64_t& size);

// What lies at `name` itself; a symbolic link there is not followed.
enum class NameUse : std::uint8_t {
  kFree,         // nothing
  kUnknown,      // the system could not tell (a failing disk, say)
  kDirectory,    // a directory
  kUnwritable,   // a file the user may not write, or not replace (another user's, in a folder
                 // with the sticky bit, such as /tmp)
  kReplaceable,  // anything else: a file, a link
};
NameUse nameUse(const char* name);

// Creates `path` new and empty, never reusing anything there, returning a descriptor open for
// reading and writing, or -1 on failure with `exists` set when something held the name. Its
// permissions are an ordinary new file's (0666 less the umask on POSIX, the folder's on Windows),
// except when an ordinary file is at `replacing` (the name it is to replace): then the new file is
// never more open than that one. On POSIX it takes that file's mode (with an access list, no more
// than the list allowed each class of user) and no access list of its folder's, its group where
// the user may give it that one (else no group bits nor set-group-ID), and run as root its owner
// too; on Windows its hidden and system attributes and its security descriptor. When the earlier
// file cannot be looked at or these cannot be set on POSIX, the new file is removed again and the
// creation fails.
int createNewFile(const char* path, const char* replacing, bool& exists);

// Gives the file `fd`, made by createNewFile to replace `replacing`, what it is to keep of the
// file now there: its extended attributes, its access list among them, its group as
// createNewFile does, and then its mode on POSIX (after the last write, which clears
// set-group-ID); its attributes and security descriptor on Windows. False when something could
// not be kept; the file then gives no one more than the earlier one did. True when nothing is
// there to keep.
bool keepAttributes(int fd, const char* replacing);

// Closes `fd`, returning false when the close reports a failure.
bool closeFile(int fd);

// Flushes the data of the open file `fd` to the disk, returning false when the device reports a
// failure.
bool syncFile(int fd);

// Renames `from` onto `to` in one step, replacing any file there, then syncs the directory.
// Returns kDurable when both succeed; kFailed when the rename failed (`to` is as it was);
// kUnconfirmed when the rename was done but the directory could not be opened, synced or closed
// (the new file is at `to`, but its entry may not be on the disk yet).
enum class Replacement : std::uint8_t { kDurable, kUnconfirmed, kFailed };
Replacement replaceFile(const char* from, const char* to);

// Removes the file at `path` if it can. Safe in a signal handler on POSIX (one unlink) and on the
// console control handler's thread on Windows.
void removeFile(const char* path);

// Calls `visit` with the name (not the path) of each ordinary file in the folder that
// `folder_prefix` names (see folderPrefix) whose last change is more than `seconds` ago by this
// machine's clock. Lists nothing when the folder cannot be read.
void forEachOldFile(const std::string& folder_prefix, std::uint64_t seconds,
                    const std::function<void(const char* name)>& visit);

// The length of the part of `path` that names its folder, up to and including the last
// separator; 0 when the path has none (the current folder).
inline std::size_t folderLength(std::string_view path) {
  // A plain loop: find_last_of looks each character up in the separators with a call.
  for (std::size_t n = path.size(); n > 0; --n) {
    for (const char* s = kPathSeparators; *s != '\0'; ++s) {
      if (path[n - 1] == *s) return n;
    }
  }
  return 0;
}

// The part of `path` that names its folder (see folderLength); empty when the path has none.
// Throws std::bad_alloc.
inline std::string folderPrefix(const std::string& path) {
  return path.substr(0, folderLength(path));
}

// This process's id.
unsigned long processId();

// The calendar time, in whole seconds since 1970.
std::int64_t secondsSinceEpoch();

// A steady clock's count, which only ever grows while the process runs.
unsigned long long clockTicks();

// Reads up to `size` bytes at `offset`, returning the count read, 0 at the end or -1 on failure.
long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset);

// Writes up to `size` bytes at the descriptor's position, or at `*offset` when given (the
// position may then move), returning the count written or -1 on failure.
long long writeSome(int fd, const void* data, std::size_t size, const std::uint64_t* offset);

// Copies `from`, from `*offset` on, to `to` at its position inside the kernel, as far as the
// kernel goes, advancing `*offset`. The kernel may stop anywhere (it cannot copy between these
// files, a call failed, or it reported an end that was none), so the caller copies the rest from
// `*offset` itself, which also confirms the end with a read. Copies nothing on Windows.
void copyInKernel(int from, int to, std::uint64_t* offset);

// Held by the run while it creates, renames or removes a temporary, and taken by the console
// event handler of Windows (which runs on a thread of its own) before it removes one: the
// handler then never meets a temporary half made or a name half noted, and holds the lock to
// the process's end, so that no temporary is made after it. Locks nothing on POSIX, where a
// signal handler runs on the run's own thread.
void lockTemporaries();
void unlockTemporaries();

// lockTemporaries() for as long as the value lives.
class TemporaryLock {
 public:
  TemporaryLock() { lockTemporaries(); }
  ~TemporaryLock() { unlockTemporaries(); }
  TemporaryLock(const TemporaryLock&) = delete;
  TemporaryLock& operator=(const TemporaryLock&) = delete;
};

}  // namespace pellucor::platform

#endif  // PELLUCOR_PLATFORM_PLATFORM_H_
