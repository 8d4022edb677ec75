// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/system_calls.h"
#include "platform/utf16_windows.h"

namespace pellucor::platform {

namespace {

// Each entry set by its name: two calls of one type (CloseHandle and FlushFileBuffers, say)
// cannot trade places unseen, as they could in a list by position.
constexpr SystemCalls theSystemsOwn() noexcept {
  SystemCalls calls{};
  calls.create_file = CreateFileW;
  calls.close_handle = CloseHandle;
  calls.file_information = GetFileInformationByHandle;
  calls.file_type = GetFileType;
  calls.file_size = GetFileSizeEx;
  calls.file_attributes = GetFileAttributesW;
  calls.flush_file_buffers = FlushFileBuffers;
  calls.move_file = MoveFileExW;
  calls.delete_file = DeleteFileW;
  calls.open_osfhandle = _open_osfhandle;
  calls.close = _close;
  calls.read = _read;
  calls.write = _write;
  calls.seek = _lseeki64;
  return calls;
}

}  // namespace

// The calls come from DLLs, and C++ does not count the address of an imported function as a
// constant, so the table cannot be a constexpr value as on POSIX. GCC, which builds the Windows
// tool, fills it at compile time all the same (with the import stubs' addresses): nothing runs
// to fill it, also not before the static initializers of other files that read it. Tests put
// their own calls in for a while.
SystemCalls system_calls = theSystemsOwn();

namespace {

// The temporaries' lock; a static initializer, so it is ready before anything runs.
SRWLOCK temporaries = SRWLOCK_INIT;

// The C runtime's stat has no inode on Windows; the volume and the file index are the identity.
bool idOfHandle(HANDLE handle, FileId& id, DWORD* attributes) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (system_calls.file_information(handle, &info) == 0) return false;
  id = {info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return true;
}

// The C runtime hands out its handle as an integer; the cast is the documented way back.
HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

// One read or write moves at most this much, to fit the C runtime's int counts.
constexpr std::size_t kMaxStep = 1u << 30;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` (UTF-8) with CreateFileW, never inheritable: INVALID_HANDLE_VALUE on failure.
HANDLE openHandle(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  std::wstring wide;
  if (!windows::widePath(path, wide)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return INVALID_HANDLE_VALUE;
  }
  return system_calls.create_file(wide.c_str(), access, share, nullptr, disposition, flags,
                                  nullptr);
}

// A C runtime descriptor that owns `handle`; -1, with the handle closed, when there is none.
int descriptorOf(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int fd = system_calls.open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (fd < 0) (void)system_calls.close_handle(handle);
  return fd;
}

bool seekTo(int fd, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(LLONG_MAX) &&
         system_calls.seek(fd, static_cast<long long>(offset), SEEK_SET) >= 0;
}

}  // namespace

bool fileIdOf(const char* path, FileId& id) {
  // No access is asked for, only the identity; every sharing mode is allowed so that a file
  // another program holds open can still be told.
  const HANDLE handle = openHandle(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = idOfHandle(handle, id, nullptr);
  (void)system_calls.close_handle(handle);
  return known;
}

int openForReading(const char* path) {
  // Opening never waits on Windows: a pipe without a server fails at once. A directory does not
  // open without backup semantics, so it fails here already. Shared as _open shares: others may
  // read and write, but the file cannot be removed or replaced while the run reads it.
  const HANDLE handle = openHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  return descriptorOf(handle, _O_RDONLY);
}

bool describeOpenFile(int fd, FileId& id, FileKind& kind, std::uint64_t& size) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  size = 0;
  // Pipes, consoles and devices are not disk files, and have no identity worth asking for.
  if (system_calls.file_type(handle) != FILE_TYPE_DISK) {
    id = FileId{};
    kind = FileKind::kOther;
    return true;
  }
  DWORD attributes = 0;
  if (!idOfHandle(handle, id, &attributes)) return false;
  kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory : FileKind::kRegular;
  LARGE_INTEGER length{};
  if (kind == FileKind::kRegular) {
    if (system_calls.file_size(handle, &length) == 0) return false;
    size = length.QuadPart > 0 ? static_cast<std::uint64_t>(length.QuadPart) : 0;
  }
  return true;
}

NameUse nameUse(const char* name) {
  // The attributes of the name itself: a symbolic link there is not followed.
  std::wstring wide;
  if (!windows::widePath(name, wide)) return NameUse::kFree;
  const DWORD attributes = system_calls.file_attributes(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return NameUse::kFree;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameUse::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return NameUse::kUnwritable;
  return NameUse::kReplaceable;
}

int createNewFile(const char* path, const char* /*replacing*/, bool& exists) {
  // Shared for deletion too, so that the console control handler can remove the temporary while
  // the run still holds it open.
  const HANDLE handle =
      openHandle(path, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  exists = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
  const int fd = descriptorOf(handle, _O_RDWR);
  // Out of descriptors: the file just made must not stay behind.
  if (fd < 0 && handle != INVALID_HANDLE_VALUE) removeFile(path);
  return fd;
}

bool closeFile(int fd) { return system_calls.close(fd) == 0; }

bool syncFile(int fd) {
  const HANDLE handle = handleOf(fd);
  return handle != INVALID_HANDLE_VALUE && system_calls.flush_file_buffers(handle) != 0;
}

Replacement replaceFile(const char* from, const char* to) {
  // Fails, leaving `to` as it was, while another program holds `to` open. Write-through: the
  // call returns once the move is on the disk, so a move that is done is durable.
  std::wstring wide_from, wide_to;
  const bool moved =
      windows::widePath(from, wide_from) && windows::widePath(to, wide_to) &&
      system_calls.move_file(wide_from.c_str(), wide_to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  return moved ? Replacement::kDurable : Replacement::kFailed;
}

// Called from the console control handler too, which Windows runs on a thread of its own rather
// than in the middle of the run's code, so the allocation of the wide path is safe there.
void removeFile(const char* path) {
  std::wstring wide;
  if (windows::widePath(path, wide)) (void)system_calls.delete_file(wide.c_str());
}

unsigned long processId() { return GetCurrentProcessId(); }

long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  if (!seekTo(fd, offset)) return -1;
  return system_calls.read(fd, data, static_cast<unsigned>(size < kMaxStep ? size : kMaxStep));
}

long long writeSome(int fd, const void* data, std::size_t size, const std::uint64_t* offset) {
  if (offset != nullptr && !seekTo(fd, *offset)) return -1;
  return system_calls.write(fd, data, static_cast<unsigned>(size < kMaxStep ? size : kMaxStep));
}

// No copy inside the kernel here: the caller copies everything through its buffer.
void copyInKernel(int, int, std::uint64_t*) {}

void lockTemporaries() { AcquireSRWLockExclusive(&temporaries); }
void unlockTemporaries() { ReleaseSRWLockExclusive(&temporaries); }

}  // namespace pellucor::platform
