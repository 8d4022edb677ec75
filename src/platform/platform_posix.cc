// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/system_calls.h"

// An image or an output over 2 GiB must work on a 32-bit system too: the build asks for 64-bit
// file offsets (_FILE_OFFSET_BITS=64), which makes off_t and struct stat's sizes 64 bits.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace pellucor::platform {

namespace {

// Each entry set by its name: two calls of one type (stat and lstat, fdatasync and fsync) cannot
// trade places unseen, as they could in a list by position.
constexpr SystemCalls theSystemsOwn() noexcept {
  SystemCalls calls{};
  calls.open = ::open;
  calls.fcntl = ::fcntl;
  calls.close = ::close;
  calls.stat = ::stat;
  calls.lstat = ::lstat;
  calls.fstat = ::fstat;
  calls.faccessat = ::faccessat;
  calls.fchmod = ::fchmod;
  calls.fchown = ::fchown;
  calls.fdatasync = ::fdatasync;
  calls.fsync = ::fsync;
  calls.rename = ::rename;
  calls.unlink = ::unlink;
  calls.pread = ::pread;
  calls.pwrite = ::pwrite;
  calls.write = ::write;
  calls.copy_file_range = ::copy_file_range;
  return calls;
}

// Computed by the compiler (a constexpr variable must be), so the table below holds the system's
// calls before any code runs, also before the static initializers of other files that read it;
// tests put their own in for a while.
constexpr SystemCalls kSystemsOwn = theSystemsOwn();

}  // namespace

SystemCalls system_calls = kSystemsOwn;

namespace {

FileId idOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

bool fileIdOf(const char* path, FileId& id) {
  struct stat st {};
  if (system_calls.stat(path, &st) != 0) return false;
  id = idOf(st);
  return true;
}

int openForReading(const char* path) {
  // O_NONBLOCK only for the open itself: a FIFO without a writer would otherwise wait for one.
  const int fd = system_calls.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = system_calls.fcntl(fd, F_GETFL);
  if (flags < 0 || system_calls.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    (void)system_calls.close(fd);
    return -1;
  }
  return fd;
}

bool describeOpenFile(int fd, FileId& id, FileKind& kind, std::uint64_t& size) {
  struct stat st {};
  if (system_calls.fstat(fd, &st) != 0) return false;
  id = idOf(st);
  kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
         : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                               : FileKind::kOther;
  size = kind == FileKind::kRegular && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return true;
}

NameUse nameUse(const char* name) {
  struct stat st {};
  if (system_calls.lstat(name, &st) != 0) return NameUse::kFree;
  if (S_ISDIR(st.st_mode)) return NameUse::kDirectory;
  // The effective user decides, as it would for the write itself.
  if (S_ISREG(st.st_mode) && system_calls.faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
    return NameUse::kUnwritable;
  }
  return NameUse::kReplaceable;
}

int createNewFile(const char* path, const char* replacing, bool& exists) {
  struct stat earlier {};
  const bool keep = replacing != nullptr && system_calls.lstat(replacing, &earlier) == 0 &&
                    S_ISREG(earlier.st_mode);
  // Made with no more than the earlier file's permissions from the start, so that its data is
  // never open to more users than before, not even while it is written.
  const mode_t mode = keep ? earlier.st_mode & 0777 : 0666;
  // O_EXCL: never reuse, nor write through, anything already at the name.
  const int fd = system_calls.open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  exists = fd < 0 && errno == EEXIST;
  if (fd < 0 || !keep) return fd;
  // The owner first: a change of owner clears the set-user-ID and set-group-ID bits, which the
  // mode then sets again. Only root may give a file away.
  const bool owned = geteuid() != 0 || system_calls.fchown(fd, earlier.st_uid, earlier.st_gid) == 0;
  if (owned && system_calls.fchmod(fd, earlier.st_mode & 07777) == 0) return fd;
  (void)system_calls.close(fd);
  (void)system_calls.unlink(path);
  return -1;
}

bool closeFile(int fd) {
  // After EINTR the descriptor is gone on Linux and a retry could close another; a close that
  // was interrupted is counted as failed, so nothing unchecked passes as written.
  return system_calls.close(fd) == 0;
}

namespace {

// fdatasync for a file's data (and its length, which the data needs); fsync for a directory.
bool syncRetrying(int fd, int (*sync)(int)) {
  for (;;) {
    if (sync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool syncFile(int fd) { return syncRetrying(fd, system_calls.fdatasync); }

Replacement replaceFile(const char* from, const char* to) {
  // The directory's name is made before the rename, so that running out of memory for it leaves
  // both names as they were.
  const char* slash = std::strrchr(to, '/');
  std::string dir;
  try {
    dir = slash == nullptr ? "." : slash == to ? "/" : std::string(to, slash);
  } catch (...) {
    return Replacement::kFailed;
  }
  if (system_calls.rename(from, to) != 0) return Replacement::kFailed;
  // The rename itself is only durable once the directory holding it is.
  const int dir_fd = system_calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return Replacement::kUnconfirmed;
  const bool synced = syncRetrying(dir_fd, system_calls.fsync);
  const bool closed = system_calls.close(dir_fd) == 0;
  return synced && closed ? Replacement::kDurable : Replacement::kUnconfirmed;
}

void removeFile(const char* path) { (void)system_calls.unlink(path); }

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = system_calls.pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long writeSome(int fd, const void* data, std::size_t size, const std::uint64_t* offset) {
  for (;;) {
    const ssize_t n = offset != nullptr
                          ? system_calls.pwrite(fd, data, size, static_cast<off_t>(*offset))
                          : system_calls.write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void copyInKernel(int from, int to, std::uint64_t* offset) {
  constexpr std::size_t kStep = std::size_t{1} << 22;
  for (;;) {
    auto at = static_cast<loff_t>(*offset);
    const ssize_t n = system_calls.copy_file_range(from, &at, to, nullptr, kStep, 0);
    if (n > 0) {
      *offset += static_cast<std::uint64_t>(n);
      continue;
    }
    // 0 is the end only when a read says so: some file systems stop early. A failure is either
    // not for this pair of files (across file systems, an older kernel) or one that the copy
    // through a buffer meets again and can put down to the read or the write.
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

// A signal handler interrupts the run on its own thread: there is nothing to wait for.
void lockTemporaries() {}
void unlockTemporaries() {}

}  // namespace pellucor::platform
