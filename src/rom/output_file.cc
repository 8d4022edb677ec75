// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/output_file.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace pellucor {

namespace {

// A name for the temporary file in the same directory as `name`, so the rename stays within one
// file system. Hidden, and distinct per attempt.
std::string temporaryName(const std::string& name, unsigned attempt) {
  const std::size_t slash = name.find_last_of(platform::kPathSeparators);
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const auto now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[48];
  (void)std::snprintf(suffix, sizeof suffix, ".%lu.%llx.%u", platform::processId(),
                      now & 0xFFFFFFULL, attempt);
  return dir + "." + base + suffix + ".tmp";
}

// The temporary being written, for removePendingOutput: a fixed buffer, as a signal handler can
// neither allocate nor lock; written only while no name is marked as noted.
char pending_name[4096];
std::atomic<bool> pending_noted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

// False when the name does not fit: such a temporary could not be removed, so it is not made.
bool notePending(const std::string& temp_name) {
  pending_noted.store(false);
  if (temp_name.size() >= sizeof pending_name) return false;
  std::memcpy(pending_name, temp_name.c_str(), temp_name.size() + 1);
  pending_noted.store(true);
  return true;
}

void forgetPending() { pending_noted.store(false); }

// Creates the temporary, its name noted for removePendingOutput from before the file can exist:
// a signal or a console event arriving while the file is being made then removes it (or finds
// nothing yet). -1, with nothing noted, when it cannot be made.
int createTemporary(const std::string& name, std::string& temp_name) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp_name = temporaryName(name, attempt);
    if (!notePending(temp_name)) return -1;
    bool exists = false;
    const int fd = platform::createNewFile(temp_name.c_str(), exists);
    if (fd >= 0) return fd;
    forgetPending();
    if (!exists) return -1;
  }
  return -1;
}

// True when `name` may not be replaced: it is the input, a directory, or a file we may not write.
bool nameIsHeld(const char* name, const FileId& input) {
  FileId target;
  if (platform::fileIdOf(name, target) && target == input) return true;
  const platform::NameUse use = platform::nameUse(name);
  return use == platform::NameUse::kDirectory || use == platform::NameUse::kUnwritable;
}

// One loop for both kinds of write: at the descriptor's position, or at `offset` when given.
bool writeFully(int fd, const void* data, std::size_t size, const std::uint64_t* offset) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t at = offset != nullptr ? *offset : 0;
  while (size > 0) {
    const long long n = platform::writeSome(fd, p, size, offset != nullptr ? &at : nullptr);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

OutputStatus writeOutputFile(const char* name, const FileId& input,
                             const std::function<OutputStatus(int fd)>& fill) {
  if (nameIsHeld(name, input)) return OutputStatus::kOpenFailed;

  std::string temp_name;
  int fd = -1;
  try {
    fd = createTemporary(name, temp_name);
  } catch (...) {
    return OutputStatus::kOpenFailed;  // no memory for the name: nothing was created or noted
  }
  if (fd < 0) return OutputStatus::kOpenFailed;

  OutputStatus status = OutputStatus::kWriteFailed;
  try {
    status = fill(fd);
  } catch (...) {
    status = OutputStatus::kWriteFailed;
  }
  // Synced before the rename, or a crash could put an empty or partial file at the name.
  if (status == OutputStatus::kWritten && !platform::syncFile(fd)) {
    status = OutputStatus::kWriteFailed;
  }
  // Closed before the rename or the removal, which Windows refuses for an open file.
  if (!platform::closeFile(fd) && status == OutputStatus::kWritten) {
    status = OutputStatus::kWriteFailed;
  }
  if (status == OutputStatus::kWritten) {
    switch (platform::replaceFile(temp_name.c_str(), name)) {
      case platform::Replacement::kFailed:
        status = OutputStatus::kWriteFailed;
        break;
      case platform::Replacement::kUnconfirmed:
        status = OutputStatus::kUnconfirmed;
        break;
      case platform::Replacement::kDurable:
        break;
    }
  }
  // Once renamed, the temporary's name holds nothing: only a failure before the rename leaves a
  // temporary to remove.
  if (status != OutputStatus::kWritten && status != OutputStatus::kUnconfirmed) {
    platform::removeFile(temp_name.c_str());
  }
  forgetPending();
  return status;
}

void removePendingOutput() {
  if (pending_noted.exchange(false)) platform::removeFile(pending_name);
}

bool writeAll(int fd, const void* data, std::size_t size) {
  return writeFully(fd, data, size, nullptr);
}

bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
  return writeFully(fd, data, size, &offset);
}

}  // namespace pellucor
