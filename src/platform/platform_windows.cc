// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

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
  calls.file_security = GetFileSecurityW;
  calls.set_object_security = SetKernelObjectSecurity;
  calls.find_first_file = FindFirstFileW;
  calls.find_next_file = FindNextFileW;
  calls.find_close = FindClose;
  calls.volume_information = GetVolumeInformationByHandleW;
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
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? NameUse::kFree
                                                                          : NameUse::kUnknown;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameUse::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return NameUse::kUnwritable;
  return NameUse::kReplaceable;
}

namespace {

// The attributes that a file replacing another takes from it, as ReplaceFileW gives them.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The attributes of the ordinary file at `path`, into `attributes`; false when something else or
// nothing is there (`GetLastError()` tells which).
bool ordinaryFileAttributes(const std::wstring& path, DWORD& attributes) {
  attributes = system_calls.file_attributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) return true;
  SetLastError(ERROR_SUCCESS);
  return false;
}

// The access list of the file at `path`, as a security descriptor, into `security`; false when
// it cannot be read. Throws std::bad_alloc.
bool readAccessList(const std::wstring& path, std::vector<unsigned char>& security) {
  DWORD size = 0;
  (void)system_calls.file_security(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  if (size == 0) return false;
  security.resize(size);
  return system_calls.file_security(path.c_str(), DACL_SECURITY_INFORMATION, security.data(),
                                    size, &size) != 0;
}

}  // namespace

int createNewFile(const char* path, const char* replacing, bool& exists) {
  // Made with the earlier file's attributes and access list from the start, so that its data is
  // never open to more users than before, not even while it is written (keepAttributes sets the
  // list once more, as it is then, and says when it cannot). Shared for deletion too, so that the
  // console control handler can remove the temporary while the run still holds it open.
  DWORD attributes = 0;
  std::vector<unsigned char> security;
  try {
    std::wstring earlier;
    if (replacing == nullptr || !windows::widePath(replacing, earlier) ||
        !ordinaryFileAttributes(earlier, attributes)) {
      attributes = 0;
    } else if (!readAccessList(earlier, security)) {
      security.clear();
    }
  } catch (...) {
    security.clear();
  }
  attributes &= kKeptAttributes;
  SECURITY_ATTRIBUTES given{sizeof(SECURITY_ATTRIBUTES), security.data(), FALSE};
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring wide;
  if (windows::widePath(path, wide)) {
    handle = system_calls.create_file(wide.c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC,
                                      kShareAll, security.empty() ? nullptr : &given, CREATE_NEW,
                                      attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes,
                                      nullptr);
  } else {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
  }
  exists = handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
  const int fd = descriptorOf(handle, _O_RDWR);
  // Out of descriptors: the file just made must not stay behind.
  if (fd < 0 && handle != INVALID_HANDLE_VALUE) removeFile(path);
  return fd;
}

bool keepAttributes(int fd, const char* replacing) {
  std::wstring earlier;
  if (!windows::widePath(replacing, earlier)) return false;
  DWORD attributes = 0;
  if (!ordinaryFileAttributes(earlier, attributes)) {
    // Gone since, or no file: nothing to keep.
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND;
  }
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // A volume without access lists (FAT on a memory card, say) has none to keep.
  DWORD volume = 0;
  if (system_calls.volume_information(handle, nullptr, 0, nullptr, nullptr, &volume, nullptr, 0) !=
          0 &&
      (volume & FILE_PERSISTENT_ACLS) == 0) {
    return true;
  }
  std::vector<unsigned char> security;
  try {
    if (!readAccessList(earlier, security)) return false;
  } catch (...) {
    return false;
  }
  return system_calls.set_object_security(handle, DACL_SECURITY_INFORMATION, security.data()) != 0;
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

void forEachOldFile(const std::string& folder_prefix, std::uint64_t seconds,
                    const std::function<void(const char* name)>& visit) {
  std::wstring pattern;
  try {
    if (!windows::widePath((folder_prefix + "*").c_str(), pattern)) return;
  } catch (...) {
    return;
  }
  WIN32_FIND_DATAW found{};
  const HANDLE search = system_calls.find_first_file(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  const std::int64_t now = secondsSinceEpoch();
  try {
    do {
      // A file's times count 100 ns since 1601, 11,644,473,600 s before 1970.
      const std::uint64_t ticks =
          static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32 |
          found.ftLastWriteTime.dwLowDateTime;
      const std::int64_t changed = static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
      if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
              0 &&
          changed < now && static_cast<std::uint64_t>(now - changed) > seconds) {
        visit(windows::toUtf8(found.cFileName).c_str());
      }
    } while (system_calls.find_next_file(search, &found) != 0);
  } catch (...) {  // NOLINT(bugprone-empty-catch): the sweep is a courtesy, not the output's
    // No memory for a name: the rest stays for a later run.
  }
  (void)system_calls.find_close(search);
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
