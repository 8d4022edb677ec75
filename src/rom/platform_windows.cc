#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "rom/platform.h"

namespace pellucor {

namespace {

// The C runtime's stat has no inode on Windows; the volume and the file index are the identity.
bool idOfHandle(HANDLE handle, FileId& id, DWORD* attributes) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0) return false;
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

bool seekTo(int fd, std::uint64_t offset) {
  return offset <= static_cast<std::uint64_t>(LLONG_MAX) &&
         _lseeki64(fd, static_cast<long long>(offset), SEEK_SET) >= 0;
}

}  // namespace

bool fileIdOf(const char* path, FileId& id) {
  // No access is asked for, only the identity; every sharing mode is allowed so that a file
  // another program holds open can still be told.
  const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = idOfHandle(handle, id, nullptr);
  CloseHandle(handle);
  return known;
}

namespace platform {

int openForReading(const char* path) {
  // Opening never waits on Windows: a pipe without a server fails at once.
  return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

bool describeOpenFile(int fd, FileId& id, FileKind& kind) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Pipes, consoles and devices are not disk files, and have no identity worth asking for.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    id = FileId{};
    kind = FileKind::kOther;
    return true;
  }
  DWORD attributes = 0;
  if (!idOfHandle(handle, id, &attributes)) return false;
  kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory : FileKind::kRegular;
  return true;
}

NameUse nameUse(const char* name) {
  // The attributes of the name itself: a symbolic link there is not followed.
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return NameUse::kFree;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NameUse::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return NameUse::kUnwritable;
  return NameUse::kReplaceable;
}

int createNewFile(const char* path, bool& exists) {
  const int fd =
      _open(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  exists = fd < 0 && errno == EEXIST;
  return fd;
}

bool closeFile(int fd) { return _close(fd) == 0; }

bool syncFile(int fd) {
  const HANDLE handle = handleOf(fd);
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool replaceFile(const char* from, const char* to) {
  // Fails, leaving `to` as it was, while another program holds `to` open. Write-through: the
  // call returns once the move is on the disk.
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void removeFile(const char* path) { DeleteFileA(path); }


unsigned long processId() { return GetCurrentProcessId(); }

long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  if (!seekTo(fd, offset)) return -1;
  return _read(fd, data, static_cast<unsigned>(size < kMaxStep ? size : kMaxStep));
}

long long writeSome(int fd, const void* data, std::size_t size, const std::uint64_t* offset) {
  if (offset != nullptr && !seekTo(fd, *offset)) return -1;
  return _write(fd, data, static_cast<unsigned>(size < kMaxStep ? size : kMaxStep));
}

KernelCopy copyInKernel(int, int, std::uint64_t*) { return KernelCopy::kStopped; }

}  // namespace platform
}  // namespace pellucor
