// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "platform/platform.h"
#include "platform/system_calls.h"
#include "system_faults.h"

namespace pellucor::test {

namespace {

using faults::strikes;
using faults::systemCalls;

// Fails or watches the platform layer's system calls from inside the process. faults::route points
// a kind's table entries at the hooks below or back at the saved calls. A hook asks strikes, which
// counts the call and runs the watcher, then returns -1 with EIO or passes the call on through
// systemCalls(); going through platform::system_calls instead would lead it back into itself.
// Calls on a descriptor hand in a null path, which becomes an empty string.
bool fails(Call call, const char* path) { return strikes(call, path != nullptr ? path : ""); }

int failWithIo() {
  errno = EIO;
  return -1;
}

// Variadic as open itself is, to stand in its entry of the table.
int openHook(const char* path, int flags, ...) {  // NOLINT(cert-dcl50-cpp)
  mode_t mode = 0;
  // Other opens pass uncounted, so an open for reading does not use up an `nth` of 1.
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    // Read as int because a mode_t narrower than int is promoted when it passes through the
    // ellipsis.
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
    if (fails(Call::kCreate, path)) return failWithIo();
  }
  return systemCalls().open(path, flags, mode);
}
ssize_t writeHook(int fd, const void* data, size_t size) {
  return fails(Call::kWrite, nullptr) ? failWithIo() : systemCalls().write(fd, data, size);
}
ssize_t pwriteHook(int fd, const void* data, size_t size, off_t offset) {
  return fails(Call::kWrite, nullptr) ? failWithIo()
                                      : systemCalls().pwrite(fd, data, size, offset);
}
int fdatasyncHook(int fd) {
  return fails(Call::kSync, nullptr) ? failWithIo() : systemCalls().fdatasync(fd);
}
// As Linux fails a close: the descriptor is gone all the same.
int closeHook(int fd) {
  // Asked before the close, so the watcher runs while the descriptor is still open; errno is set
  // after it, so the real close cannot overwrite EIO.
  const bool failing = fails(Call::kClose, nullptr);
  const int closed = systemCalls().close(fd);
  return failing ? failWithIo() : closed;
}
int renameHook(const char* from, const char* to) {
  return fails(Call::kRename, to) ? failWithIo() : systemCalls().rename(from, to);
}
int unlinkHook(const char* path) {
  return fails(Call::kRemove, path) ? failWithIo() : systemCalls().unlink(path);
}
ssize_t preadHook(int fd, void* data, size_t size, off_t offset) {
  return fails(Call::kRead, nullptr) ? failWithIo() : systemCalls().pread(fd, data, size, offset);
}

}  // namespace

void faults::route(Call call, bool hooked) {
  platform::SystemCalls& table = platform::system_calls;
  const platform::SystemCalls& system = systemCalls();
  switch (call) {
    case Call::kCreate:
      table.open = hooked ? openHook : system.open;
      break;
    case Call::kWrite:
      // Both entries share one count: after one write, a following pwrite is call 2.
      table.write = hooked ? writeHook : system.write;
      table.pwrite = hooked ? pwriteHook : system.pwrite;
      break;
    case Call::kSync:
      table.fdatasync = hooked ? fdatasyncHook : system.fdatasync;
      break;
    case Call::kClose:
      table.close = hooked ? closeHook : system.close;
      break;
    case Call::kRename:
      table.rename = hooked ? renameHook : system.rename;
      break;
    case Call::kRemove:
      table.unlink = hooked ? unlinkHook : system.unlink;
      break;
    case Call::kRead:
      table.pread = hooked ? preadHook : system.pread;
      break;
  }
}

int openForWritingOnly(const std::string& path) {
  // Calls open directly, not through the table, so no Fault counts or fails it.
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

int fileOnAnotherFileSystem(const TempDir& other) {
#ifdef __linux__
  (void)other;
  // The name is only a label, so several such files can exist at once.
  return memfd_create("image", MFD_CLOEXEC);
#else
  bool exists = false;
  return platform::createNewFile(other.file("in.nes").c_str(), nullptr, exists);
#endif
}

}  // namespace pellucor::test
