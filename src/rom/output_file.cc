#include "rom/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

namespace pellucor {

namespace {

// A name for the temporary file in the same directory as `name`, so the rename stays within one
// file system. Hidden, and distinct per attempt.
std::string temporaryName(const std::string& name, unsigned attempt) {
  const std::size_t slash = name.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const auto now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[40];
  (void)std::snprintf(suffix, sizeof suffix, ".%ld.%llx.%u", static_cast<long>(getpid()),
                now & 0xFFFFFFULL, attempt);
  return dir + "." + base + suffix + ".tmp";
}

int createTemporary(const std::string& name, std::string& temp_name) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp_name = temporaryName(name, attempt);
    // O_EXCL: never reuse, nor write through, anything already at the name.
    const int fd = open(temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// True when `name` may not be replaced: it is the input, a directory, or a file we may not write.
bool nameIsHeld(const char* name, const FileId& input) {
  FileId target;
  if (fileIdOf(name, target) && target == input) return true;
  struct stat st {};
  if (lstat(name, &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  return S_ISREG(st.st_mode) && faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0;
}

// One loop for both kinds of write: at the descriptor's position, or at `offset` when given.
bool writeFully(int fd, const void* data, std::size_t size, const std::uint64_t* offset) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t at = offset != nullptr ? *offset : 0;
  while (size > 0) {
    const ssize_t n =
        offset != nullptr ? pwrite(fd, p, size, static_cast<off_t>(at)) : write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

OutputStatus writeOutputFile(const char* name, const FileId& input,
                             const std::function<bool(int fd)>& fill) {
  if (nameIsHeld(name, input)) return OutputStatus::kOpenFailed;

  std::string temp_name;
  const int fd = createTemporary(name, temp_name);
  if (fd < 0) return OutputStatus::kOpenFailed;

  const bool filled = fill(fd);
  const bool closed = close(fd) == 0;
  if (filled && closed && rename(temp_name.c_str(), name) == 0) return OutputStatus::kWritten;
  unlink(temp_name.c_str());
  return OutputStatus::kWriteFailed;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  return writeFully(fd, data, size, nullptr);
}

bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
  return writeFully(fd, data, size, &offset);
}

}  // namespace pellucor
