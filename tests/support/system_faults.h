// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Calls of the platform layer made to fail, or watched, inside the test's own process, through
// its table of system calls (platform/system_calls.h), in the same words on every system. One
// implementation per platform (system_faults_posix.cc, system_faults_windows.cc).
#ifndef PELLUCOR_TESTS_SUPPORT_SYSTEM_FAULTS_H_
#define PELLUCOR_TESTS_SUPPORT_SYSTEM_FAULTS_H_

#include <cstdint>
#include <functional>
#include <string>

#include "platform/system_calls.h"
#include "temp_dir.h"

namespace pellucor::test {

// A kind of call, by what the platform layer asks the system for.
enum class Call : std::uint8_t {
  kCreate,  // the creation of a new file
  kWrite,   // a write, at the position or at an offset
  kSync,    // the sync of a file's data
  kClose,   // the close of a descriptor
  kRename,  // a rename
  kRemove,  // the removal of a file
  kRead,    // a read by position
};

// While it lives, the calls of one kind go through it. Only one for each kind at a time.
class Fault {
 public:
  // The `nth` call from now on fails (1: the next one; 0: every one), as the system fails it:
  // POSIX with EIO, Windows with ERROR_ACCESS_DENIED (EACCES for the C runtime's calls).
  explicit Fault(Call call, int nth = 0);
  // Every call runs `before` with the path it names (in UTF-8; empty for a call on a
  // descriptor) and then goes to the system.
  Fault(Call call, std::function<void(const std::string& path)> before);
  ~Fault();
  Fault(const Fault&) = delete;
  Fault& operator=(const Fault&) = delete;

  // How many calls of the kind were made while it lived.
  int calls() const;

 private:
  Call call_;
};

// An entry of the table that holds `with` while the value lives, and what it held before again
// afterwards: `Replaced<decltype(system_calls.pread)> r(system_calls.pread, &hook);`.
template <typename Entry>
class Replaced {
 public:
  Replaced(Entry& entry, Entry with) : entry_(entry), saved_(entry) { entry_ = with; }
  ~Replaced() { entry_ = saved_; }
  Replaced(const Replaced&) = delete;
  Replaced& operator=(const Replaced&) = delete;
  // The system's own call, for a replacement that passes some calls on.
  Entry original() const { return saved_; }

 private:
  Entry& entry_;
  Entry saved_;
};

// The descriptor the next open in `dir` gets: the lowest one free.
int nextDescriptor(const TempDir& dir);

// Opens the file `path` for writing only, so that every read of it is refused; -1 on failure.
int openForWritingOnly(const std::string& path);

// A new, empty file open for reading and writing: in memory on Linux, so on a file system of
// its own; elsewhere in the folder `other`. -1 on failure.
int fileOnAnotherFileSystem(const TempDir& other);

// What the implementations share: the system's own calls as the table held them before any
// fault, whether a call of `call` on `path` is to fail (counting it and running the watcher),
// and the one part of each platform, which puts the hooks of a kind into the table or takes them
// out again.
namespace faults {
const platform::SystemCalls& systemCalls();
bool strikes(Call call, const std::string& path);
void route(Call call, bool hooked);
}  // namespace faults

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_SYSTEM_FAULTS_H_
