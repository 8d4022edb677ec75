// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/system_calls.h"
#include "platform/utf16_windows.h"
#include "system_faults.h"

namespace pellucor::test {

namespace {

using faults::systemCalls;

// Does for Windows what the POSIX hooks do, over a table that mixes Win32 calls and C runtime
// calls. faults::route swaps the hooks of a kind in and out, and a hook either fails in the manner
// of its own family, through the last error or through errno, or passes the call on to the saved
// table. Paths arrive as UTF-16 and reach the watcher as UTF-8, empty where the call has only a
// descriptor or handle.
bool fails(Call call, const wchar_t* path) {
  return faults::strikes(call, path != nullptr ? windows::toUtf8(path) : std::string());
}

// The failure of a Win32 call.
template <typename Result>
Result failWin32(Result failure) {
  // The caller picks the failure value because Win32 calls differ: INVALID_HANDLE_VALUE for a file
  // handle, FALSE for a BOOL.
  SetLastError(ERROR_ACCESS_DENIED);
  return failure;
}

// The failure of a C runtime call.
int failCrt() {
  errno = EACCES;
  return -1;
}

HANDLE WINAPI createFileHook(LPCWSTR path, DWORD access, DWORD share,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE model) {
  // Only CREATE_NEW counts as a creation. The disposition is tested first, so opening an existing
  // file neither raises the count nor runs the watcher.
  if (disposition == CREATE_NEW && fails(Call::kCreate, path)) {
    return failWin32(INVALID_HANDLE_VALUE);
  }
  return systemCalls().create_file(path, access, share, security, disposition, flags, model);
}
int writeHook(int fd, const void* data, unsigned size) {
  return fails(Call::kWrite, nullptr) ? failCrt() : systemCalls().write(fd, data, size);
}
BOOL WINAPI flushHook(HANDLE handle) {
  return fails(Call::kSync, nullptr) ? failWin32(FALSE) : systemCalls().flush_file_buffers(handle);
}
// The descriptor is gone all the same, or the file could never be removed.
int closeHook(int fd) {
  // The watcher runs before the descriptor goes, and EACCES is set after the real close, which
  // could otherwise change errno.
  const bool failing = fails(Call::kClose, nullptr);
  const int closed = systemCalls().close(fd);
  return failing ? failCrt() : closed;
}
BOOL WINAPI moveHook(LPCWSTR from, LPCWSTR to, DWORD flags) {
  // The watcher sees the new name, not the old one.
  return fails(Call::kRename, to) ? failWin32(FALSE) : systemCalls().move_file(from, to, flags);
}
BOOL WINAPI deleteHook(LPCWSTR path) {
  return fails(Call::kRemove, path) ? failWin32(FALSE) : systemCalls().delete_file(path);
}
int readHook(int fd, void* data, unsigned size) {
  return fails(Call::kRead, nullptr) ? failCrt() : systemCalls().read(fd, data, size);
}

}  // namespace

void faults::route(Call call, bool hooked) {
  platform::SystemCalls& table = platform::system_calls;
  const platform::SystemCalls& system = systemCalls();
  switch (call) {
    case Call::kCreate:
      table.create_file = hooked ? createFileHook : system.create_file;
      break;
    case Call::kWrite:
      table.write = hooked ? writeHook : system.write;
      break;
    case Call::kSync:
      table.flush_file_buffers = hooked ? flushHook : system.flush_file_buffers;
      break;
    case Call::kClose:
      table.close = hooked ? closeHook : system.close;
      break;
    case Call::kRename:
      table.move_file = hooked ? moveHook : system.move_file;
      break;
    case Call::kRemove:
      table.delete_file = hooked ? deleteHook : system.delete_file;
      break;
    case Call::kRead:
      table.read = hooked ? readHook : system.read;
      break;
  }
}

int openForWritingOnly(const std::string& path) {
  // Binary mode keeps the C runtime from turning each \n written into \r\n.
  return _open(path.c_str(), _O_WRONLY | _O_BINARY);
}

int fileOnAnotherFileSystem(const TempDir& other) {
  bool exists = false;
  // The name is fixed, so two calls with the same folder ask for the same file.
  return platform::createNewFile(other.file("in.nes").c_str(), nullptr, exists);
}

}  // namespace pellucor::test
