/*
 * Implements the platform's file calls with POSIX system calls, each reporting failure through its
 * return value. Files are told apart by device and inode, taken from a name or from an open
 * descriptor. Reads and writes retry when a signal interrupts them but hand short counts back, so
 * the caller loops until its data is through.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "rom/platform.h"

namespace pellucor {

namespace {

FileId idOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

// Follows symbolic links, so a link and its target yield the same identity; `id` is untouched on
// failure.
bool fileIdOf(const char* path, FileId& id) {
  struct stat st {};
  if (stat(path, &st) != 0) return false;
  id = idOf(st);
  return true;
}

namespace platform {

bool describeOpenFile(int fd, FileId& id, bool& is_directory) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  id = idOf(st);
  is_directory = S_ISDIR(st.st_mode);
  return true;
}

NameUse nameUse(const char* name) {
  struct stat st {};
  // A link is judged as itself: one that points to a directory comes out as kReplaceable.
  if (lstat(name, &st) != 0) return NameUse::kFree;
  if (S_ISDIR(st.st_mode)) return NameUse::kDirectory;
  // The effective user decides, as it would for the write itself.
  if (S_ISREG(st.st_mode) && faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
    return NameUse::kUnwritable;
  }
  return NameUse::kReplaceable;
}

int createNewFile(const char* path, bool& exists) {
  // O_EXCL: never reuse, nor write through, anything already at the name.
  const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // errno means something only after a failed open, hence the test of `fd` first.
  exists = fd < 0 && errno == EEXIST;
  return fd;
}

bool closeFile(int fd) { return close(fd) == 0; }

// rename swaps the entry atomically, but only within one file system.
bool replaceFile(const char* from, const char* to) { return rename(from, to) == 0; }

void removeFile(const char* path) { unlink(path); }

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long writeSome(int fd, const void* data, std::size_t size, const std::uint64_t* offset) {
  for (;;) {
    // pwrite leaves the descriptor's position alone; write advances it.
    const ssize_t n = offset != nullptr ? pwrite(fd, data, size, static_cast<off_t>(*offset))
                                        : write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

KernelCopy copyInKernel(int from, int to, std::uint64_t* offset) {
  // 4 MiB a call: a 10 MiB file takes steps of 4, 4 and 2, then a call returning 0 ends the loop.
  constexpr std::size_t kStep = std::size_t{1} << 22;
  for (;;) {
    // The kernel advances this local, while `*offset` grows only by bytes really copied, so a
    // caller can resume there after a failure.
    auto at = static_cast<off_t>(*offset);
    const ssize_t n = copy_file_range(from, &at, to, nullptr, kStep, 0);
    if (n > 0) {
      *offset += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return KernelCopy::kDone;
    if (errno == EINTR) continue;
    // Not for this pair of files: across file systems, not regular files, an older kernel.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      return KernelCopy::kUnsupported;
    }
    return KernelCopy::kFailed;
  }
}

}  // namespace platform
}  // namespace pellucor
