// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "platform/output_file.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace pellucor {

namespace {

// Appends a dot and `value` in `base` (lower-case hex digits) to `to`.
void appendNumber(std::string& to, unsigned long long value, int base) {
  char digits[24];  // room for 2^64 - 1 in decimal
  const char* const end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
  to.append(1, '.').append(digits, static_cast<std::size_t>(end - digits));
}

// A name for the temporary file in the same directory as `name`, so the rename stays within one
// file system. Hidden, and distinct per attempt: ".<name>.<process id>.<clock, hex>.<attempt>.tmp".
// Made without a format string, as one is made for every output.
std::string temporaryName(const std::string& name, unsigned attempt) {
  const std::size_t base = platform::folderLength(name);
  const unsigned long long now = platform::clockTicks();
  std::string temp;
  temp.reserve(name.size() + 48);
  temp.append(name, 0, base).append(1, '.').append(name, base, std::string::npos);
  appendNumber(temp, platform::processId(), 10);
  appendNumber(temp, now & 0xFFFFFFULL, 16);
  appendNumber(temp, attempt, 10);
  return temp.append(".tmp");
}

// How many names a temporary may try before the output counts as one that cannot be made: each
// name is taken only by another run of this process's id in the same tick of the clock.
constexpr unsigned kCreationAttempts = 100;

// The name of the temporary being written, for removePendingOutput, or null: a pointer into the
// writer's own string, which is not changed while it is noted, so that a signal handler (which
// can neither allocate nor lock) reads it whole. The writer sets and clears it under the
// temporaries' lock, which a console event handler on another thread takes first.
std::atomic<const char*> pending_name{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read from a signal handler");

// Creates the temporary, its name noted for removePendingOutput from before the file can exist:
// a signal or a console event arriving while the file is being made then removes it (or finds
// nothing yet). -1, with nothing noted, when it cannot be made. Throws std::bad_alloc when no
// name can be made.
int createTemporary(const std::string& name, std::string& temp_name) {
  for (unsigned attempt = 0; attempt < kCreationAttempts; ++attempt) {
    temp_name = temporaryName(name, attempt);
    bool exists = false;
    const platform::TemporaryLock lock;
    pending_name.store(temp_name.c_str());
    const int fd = platform::createNewFile(temp_name.c_str(), name.c_str(), exists);
    if (fd >= 0) return fd;
    // Exchanged, not stored: no later change of the name may be moved before it.
    (void)pending_name.exchange(nullptr);
    if (!exists) return -1;
  }
  return -1;
}

// True when `name` may not be replaced: it is the input, a directory, a file we may not write or
// replace, or what is there cannot be told.
bool nameIsHeld(const char* name, const FileId& input) {
  FileId target;
  if (platform::fileIdOf(name, target) && target == input) return true;
  const platform::NameUse use = platform::nameUse(name);
  return use == platform::NameUse::kDirectory || use == platform::NameUse::kUnwritable ||
         use == platform::NameUse::kUnknown;
}

// How old a temporary must be before a later run takes it for one left by a run that was killed
// or lost its machine: a run writes its files in well under a second, so a temporary of an hour
// is surely no longer written, also in a folder shared with other machines.
constexpr std::uint64_t kDeadTemporarySeconds = 3600;

// Whether a run of the characters that `digit` accepts starts at `at`, moving `at` past it.
template <typename Digit>
bool skipDigits(const char*& at, Digit digit) {
  const char* const start = at;
  while (digit(*at)) ++at;
  return at != start;
}

// True when `entry` is a name that temporaryName gives the output named `base` (without its
// folder).
bool isTemporaryOf(const std::string& base, const char* entry) {
  if (entry[0] != '.' || std::strncmp(entry + 1, base.c_str(), base.size()) != 0) return false;
  const auto decimal = [](char c) { return c >= '0' && c <= '9'; };
  const auto hex = [&decimal](char c) { return decimal(c) || (c >= 'a' && c <= 'f'); };
  const char* at = entry + 1 + base.size();
  // NOLINTBEGIN(bugprone-inc-dec-in-conditions): && takes the steps in turn, each test reading
  // the character the one before it moved to.
  return *at++ == '.' && skipDigits(at, decimal) && *at++ == '.' && skipDigits(at, hex) &&
         *at++ == '.' && skipDigits(at, decimal) && std::strcmp(at, ".tmp") == 0;
  // NOLINTEND(bugprone-inc-dec-in-conditions)
}

// Removes the temporaries for `name` that runs killed before they could remove them left behind.
void removeDeadTemporaries(const char* name) {
  try {
    const std::string prefix = platform::folderPrefix(name);
    const std::string base = std::string(name).substr(prefix.size());
    std::string path;
    platform::forEachOldFile(prefix, kDeadTemporarySeconds, [&](const char* entry) {
      if (!isTemporaryOf(base, entry)) return;
      path.assign(prefix).append(entry);
      platform::removeFile(path.c_str());
    });
  } catch (...) {  // NOLINT(bugprone-empty-catch): the sweep is a courtesy, not the output's
    // No memory for the names: they stay for a later run.
  }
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
  removeDeadTemporaries(name);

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
  // After the last write, which would clear a set-group-ID bit; before the rename, so that the
  // name never holds the new file without them.
  const bool kept = status != OutputStatus::kWritten || platform::keepAttributes(fd, name);
  // Synced before the rename, or a crash could put an empty or partial file at the name.
  if (status == OutputStatus::kWritten && !platform::syncFile(fd)) {
    status = OutputStatus::kWriteFailed;
  }
  // Closed before the rename or the removal, which Windows refuses for an open file.
  if (!platform::closeFile(fd) && status == OutputStatus::kWritten) {
    status = OutputStatus::kWriteFailed;
  }
  const platform::TemporaryLock lock;
  if (status == OutputStatus::kWritten) {
    switch (platform::replaceFile(temp_name.c_str(), name)) {
      case platform::Replacement::kFailed:
        status = OutputStatus::kWriteFailed;
        break;
      case platform::Replacement::kUnconfirmed:
        status = OutputStatus::kUnconfirmed;
        break;
      case platform::Replacement::kDurable:
        if (!kept) status = OutputStatus::kAttributesLost;
        break;
    }
  }
  // Once renamed, the temporary's name holds nothing: only a failure before the rename leaves a
  // temporary to remove.
  if (status != OutputStatus::kWritten && status != OutputStatus::kUnconfirmed &&
      status != OutputStatus::kAttributesLost) {
    platform::removeFile(temp_name.c_str());
  }
  (void)pending_name.exchange(nullptr);
  return status;
}

void removePendingOutput() {
  const char* const name = pending_name.exchange(nullptr);
  if (name != nullptr) platform::removeFile(name);
}

bool writeAll(int fd, const void* data, std::size_t size) {
  return writeFully(fd, data, size, nullptr);
}

bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
  return writeFully(fd, data, size, &offset);
}

}  // namespace pellucor
