// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_calls.h"

// An image or an output over 2 GiB must work on a 32-bit system too: the build asks for 64-bit
// file offsets (_FILE_OFFSET_BITS=64), which makes off_t and struct stat's sizes 64 bits.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace pellucor::platform {

namespace {

// Each entry set by its name: two calls of one type (stat and lstat, fdatasync and fsync) cannot
// trade places unseen, as they could in a list by position.
constexpr SystemCalls theSystemsOwn() noexcept {
  SystemCalls calls{};
  calls.open = ::open;
  calls.fcntl = ::fcntl;
  calls.close = ::close;
  calls.stat = ::stat;
  calls.lstat = ::lstat;
  calls.fstat = ::fstat;
  calls.faccessat = ::faccessat;
  calls.fchmod = ::fchmod;
  calls.fchown = ::fchown;
  calls.fdatasync = ::fdatasync;
  calls.fsync = ::fsync;
  calls.rename = ::rename;
  calls.unlink = ::unlink;
  calls.pread = ::pread;
  calls.pwrite = ::pwrite;
  calls.write = ::write;
  calls.copy_file_range = ::copy_file_range;
  calls.llistxattr = ::llistxattr;
  calls.lgetxattr = ::lgetxattr;
  calls.fsetxattr = ::fsetxattr;
  calls.fremovexattr = ::fremovexattr;
  calls.opendir = ::opendir;
  calls.readdir = ::readdir;
  calls.closedir = ::closedir;
  return calls;
}

// Computed by the compiler (a constexpr variable must be), so the table below holds the system's
// calls before any code runs, also before the static initializers of other files that read it;
// tests put their own in for a while.
constexpr SystemCalls kSystemsOwn = theSystemsOwn();

}  // namespace

SystemCalls system_calls = kSystemsOwn;

namespace {

FileId idOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

bool fileIdOf(const char* path, FileId& id) {
  struct stat st {};
  if (system_calls.stat(path, &st) != 0) return false;
  id = idOf(st);
  return true;
}

int openForReading(const char* path) {
  // O_NONBLOCK only for the open itself: a FIFO without a writer would otherwise wait for one.
  const int fd = system_calls.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  const int flags = system_calls.fcntl(fd, F_GETFL);
  if (flags < 0 || system_calls.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    (void)system_calls.close(fd);
    return -1;
  }
  return fd;
}

bool describeOpenFile(int fd, FileId& id, FileKind& kind, std::uint64_t& size) {
  struct stat st {};
  if (system_calls.fstat(fd, &st) != 0) return false;
  id = idOf(st);
  kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
         : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                               : FileKind::kOther;
  size = kind == FileKind::kRegular && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return true;
}

NameUse nameUse(const char* name) {
  struct stat st {};
  if (system_calls.lstat(name, &st) != 0) {
    return errno == ENOENT ? NameUse::kFree : NameUse::kUnknown;
  }
  if (S_ISDIR(st.st_mode)) return NameUse::kDirectory;
  // The effective user decides, as it would for the write itself.
  if (S_ISREG(st.st_mode) && system_calls.faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0) {
    return NameUse::kUnwritable;
  }
  // In a folder with the sticky bit only the file's owner, the folder's owner and root may
  // rename onto a name: the rename would fail only after the whole file is written.
  const uid_t user = geteuid();
  if (user != 0 && st.st_uid != user) {
    struct stat folder {};
    try {
      const std::string prefix = folderPrefix(name);
      if (system_calls.stat(prefix.empty() ? "." : prefix.c_str(), &folder) != 0) {
        return NameUse::kUnknown;
      }
    } catch (...) {
      return NameUse::kUnknown;
    }
    if ((folder.st_mode & S_ISVTX) != 0 && folder.st_uid != user) return NameUse::kUnwritable;
  }
  return NameUse::kReplaceable;
}

namespace {

// The extended attribute that holds a file's access list, in the kernel's form on every machine:
// a 4-byte version (2), then entries of a 2-byte tag, 2-byte permissions and a 4-byte id, each
// little-endian.
constexpr const char* kAccessList = "system.posix_acl_access";
constexpr unsigned kAccessListVersion = 2;
enum AccessListTag : unsigned {  // NOLINT(performance-enum-size): compared with unsigned fields
  kOwnerEntry = 0x01,
  kNamedUserEntry = 0x02,
  kGroupEntry = 0x04,
  kNamedGroupEntry = 0x08,
  kMaskEntry = 0x10,
  kOtherEntry = 0x20,
};

// Set by the kernel itself from the file's contents: never to be copied.
bool isKernelsOwn(const char* attribute) {
  return std::strcmp(attribute, "security.ima") == 0 ||
         std::strcmp(attribute, "security.evm") == 0;
}

// A failure that only says that the file has no such attribute, or its file system none at all.
bool noAttribute(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

unsigned littleEndian(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
  unsigned value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// The permission bits that give no class of user more than the access list `list` gave anyone
// in it: the owner its entry; the group its entry within the mask, and no more than any named
// user had (who may be in the group); everyone else the other entry, and no more than any named
// user or group had. 0 for a list that cannot be read.
mode_t modeWithin(const std::vector<unsigned char>& list) {
  if (list.size() < 4 || (list.size() - 4) % 8 != 0 ||
      littleEndian(list, 0, 4) != kAccessListVersion) {
    return 0;
  }
  unsigned owner = 0, group = 0, other = 0, mask = 7, named_users = 7, named_groups = 7;
  for (std::size_t at = 4; at < list.size(); at += 8) {
    const unsigned permissions = littleEndian(list, at + 2, 2) & 7;
    switch (littleEndian(list, at, 2)) {
      case kOwnerEntry:
        owner = permissions;
        break;
      case kNamedUserEntry:
        named_users &= permissions;
        break;
      case kGroupEntry:
        group = permissions;
        break;
      case kNamedGroupEntry:
        named_groups &= permissions;
        break;
      case kMaskEntry:
        mask = permissions;
        break;
      case kOtherEntry:
        other = permissions;
        break;
      default:
        return 0;
    }
  }
  named_users &= mask;
  named_groups &= mask;
  return static_cast<mode_t>(owner << 6 | (group & mask & named_users) << 3 |
                             (other & named_users & named_groups));
}

// Reads the extended attribute `name` of the file at `path` (a link there not followed) into
// `value`; false, with errno set, when the file has none or the read fails. Throws
// std::bad_alloc.
bool readAttribute(const char* path, const char* name, std::vector<unsigned char>& value) {
  for (;;) {
    const ssize_t size = system_calls.lgetxattr(path, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t read = system_calls.lgetxattr(path, name, value.data(), value.size());
    if (read >= 0) {
      value.resize(static_cast<std::size_t>(read));
      return true;
    }
    if (errno != ERANGE) return false;  // otherwise it grew in between: read it again
  }
}

// The names of the extended attributes of the file at `path`, one after another, each ended
// by a NUL; false, with errno set, when they cannot be listed. Throws std::bad_alloc.
bool listAttributes(const char* path, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = system_calls.llistxattr(path, nullptr, 0);
    if (size < 0) return false;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t listed = system_calls.llistxattr(path, names.data(), names.size());
    if (listed >= 0) {
      names.resize(static_cast<std::size_t>(listed));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// The mode that the file replacing `earlier` (at `path`) may have before its access list is
// set: the earlier mode, or with an access list no more than it gave each class. False when the
// list cannot be read.
bool modeBeforeTheList(const char* path, const struct stat& earlier, mode_t& mode) {
  std::vector<unsigned char> list;
  try {
    if (!readAttribute(path, kAccessList, list)) {
      if (!noAttribute(errno)) return false;
      mode = earlier.st_mode & 07777;
      return true;
    }
  } catch (...) {
    return false;
  }
  mode = (earlier.st_mode & 07000) | modeWithin(list);
  return true;
}

// Gives the new file `fd` the group of the earlier file `earlier` where it has another (a user's
// own or its folder's): a user may where a member of that group. Where it may not, `mode` loses
// its group bits and set-group-ID, which would go to a group the earlier file did not give them;
// false then, unless there were none.
bool keepGroup(int fd, const struct stat& earlier, mode_t& mode) {
  struct stat now {};
  if (system_calls.fstat(fd, &now) == 0 && now.st_gid == earlier.st_gid) return true;
  if (system_calls.fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) == 0) return true;
  const mode_t group_bits = S_ISGID | S_IRWXG;
  const bool none = (mode & group_bits) == 0;
  mode &= ~group_bits;
  return none;
}

}  // namespace

int createNewFile(const char* path, const char* replacing, bool& exists) {
  exists = false;
  struct stat earlier {};
  bool keep = false;
  if (replacing != nullptr) {
    if (system_calls.lstat(replacing, &earlier) == 0) {
      keep = S_ISREG(earlier.st_mode);
    } else if (errno != ENOENT) {
      return -1;  // how open the new file may be is unknown
    }
  }
  // Made with no more than the earlier file's permissions from the start, so that its data is
  // never open to more users than before, not even while it is written.
  mode_t mode = 0666;
  if (keep && !modeBeforeTheList(replacing, earlier, mode)) return -1;
  // O_EXCL: never reuse, nor write through, anything already at the name. Nothing for the group
  // until the file has the earlier one's: it is made with the user's or its folder's.
  const mode_t made = keep ? mode & 0707 : mode & 0777;
  const int fd = system_calls.open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, made);
  exists = fd < 0 && errno == EEXIST;
  if (fd < 0 || !keep) return fd;
  // A list inherited from the folder could give users what the earlier file did not; that
  // file's own comes with its other attributes once the data is written.
  const bool unlisted =
      system_calls.fremovexattr(fd, kAccessList) == 0 || noAttribute(errno);
  // The owner first: a change of owner clears the set-user-ID and set-group-ID bits, which the
  // mode then sets again. Only root may give a file away.
  const bool owned =
      geteuid() != 0 || system_calls.fchown(fd, earlier.st_uid, earlier.st_gid) == 0;
  // A group that could not be kept is said after the last write, where keepAttributes meets it
  // again.
  if (owned) (void)keepGroup(fd, earlier, mode);
  if (unlisted && owned && system_calls.fchmod(fd, mode) == 0) return fd;
  (void)system_calls.close(fd);
  (void)system_calls.unlink(path);
  return -1;
}

bool keepAttributes(int fd, const char* replacing) {
  struct stat earlier {};
  if (system_calls.lstat(replacing, &earlier) != 0) return errno == ENOENT;
  if (!S_ISREG(earlier.st_mode)) return true;
  bool all = true;
  bool listed = true;  // the access list is on the new file, or there is none to put there
  std::vector<unsigned char> list;
  try {
    std::vector<char> names;
    // Without a list of them, the mode from the creation stays, no more open than the earlier
    // file's; a file system that keeps none has nothing to list.
    if (!listAttributes(replacing, names)) {
      if (!noAttribute(errno)) return false;
      names.clear();
    }
    std::vector<unsigned char> value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
      const char* const name = &names[at];
      if (isKernelsOwn(name)) continue;
      const bool access_list = std::strcmp(name, kAccessList) == 0;
      if (!readAttribute(replacing, name, value)) {
        if (errno == ENODATA) continue;  // removed since it was listed
        all = false;
        listed = listed && !access_list;
        continue;
      }
      if (access_list) list = value;
      if (system_calls.fsetxattr(fd, name, value.data(), value.size(), 0) != 0) {
        all = false;
        listed = listed && !access_list;
      }
    }
  } catch (...) {
    return false;
  }
  if (!listed && list.empty()) return false;  // unread: the mode from the creation stays
  mode_t mode = listed ? earlier.st_mode & 07777 : (earlier.st_mode & 07000) | modeWithin(list);
  // Without the earlier group, the group bits (with an access list, its mask) give nothing.
  all = keepGroup(fd, earlier, mode) && all;
  return system_calls.fchmod(fd, mode) == 0 && all;
}

bool closeFile(int fd) {
  // After EINTR the descriptor is gone on Linux and a retry could close another; a close that
  // was interrupted is counted as failed, so nothing unchecked passes as written.
  return system_calls.close(fd) == 0;
}

namespace {

// fdatasync for a file's data (and its length, which the data needs); fsync for a directory.
bool syncRetrying(int fd, int (*sync)(int)) {
  for (;;) {
    if (sync(fd) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool syncFile(int fd) { return syncRetrying(fd, system_calls.fdatasync); }

Replacement replaceFile(const char* from, const char* to) {
  // The directory's name is made before the rename, so that running out of memory for it leaves
  // both names as they were.
  std::string dir;
  try {
    dir = folderPrefix(to);
    if (dir.empty()) dir = ".";
  } catch (...) {
    return Replacement::kFailed;
  }
  if (system_calls.rename(from, to) != 0) return Replacement::kFailed;
  // The rename itself is only durable once the directory holding it is.
  const int dir_fd = system_calls.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return Replacement::kUnconfirmed;
  const bool synced = syncRetrying(dir_fd, system_calls.fsync);
  const bool closed = system_calls.close(dir_fd) == 0;
  return synced && closed ? Replacement::kDurable : Replacement::kUnconfirmed;
}

void removeFile(const char* path) { (void)system_calls.unlink(path); }

void forEachOldFile(const std::string& folder_prefix, std::uint64_t seconds,
                    const std::function<void(const char* name)>& visit) {
  DIR* const folder =
      system_calls.opendir(folder_prefix.empty() ? "." : folder_prefix.c_str());
  if (folder == nullptr) return;
  const std::int64_t now = secondsSinceEpoch();
  try {
    std::string path;
    while (const dirent* entry = system_calls.readdir(folder)) {
      // In the current folder, the usual one, the name is the path.
      const char* at = entry->d_name;
      if (!folder_prefix.empty()) at = path.assign(folder_prefix).append(entry->d_name).c_str();
      struct stat st {};
      if (system_calls.lstat(at, &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const auto changed = static_cast<std::int64_t>(st.st_mtime);
      if (changed < now && static_cast<std::uint64_t>(now - changed) > seconds) {
        visit(entry->d_name);
      }
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch): the sweep is a courtesy, not the output's
    // No memory for a path: the rest stays for a later run.
  }
  (void)system_calls.closedir(folder);
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = system_calls.pread(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long long writeSome(int fd, const void* data, std::size_t size, const std::uint64_t* offset) {
  for (;;) {
    const ssize_t n = offset != nullptr
                          ? system_calls.pwrite(fd, data, size, static_cast<off_t>(*offset))
                          : system_calls.write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void copyInKernel(int from, int to, std::uint64_t* offset) {
  constexpr std::size_t kStep = std::size_t{1} << 22;
  for (;;) {
    auto at = static_cast<loff_t>(*offset);
    const ssize_t n = system_calls.copy_file_range(from, &at, to, nullptr, kStep, 0);
    if (n > 0) {
      *offset += static_cast<std::uint64_t>(n);
      continue;
    }
    // 0 is the end only when a read says so: some file systems stop early. A failure is either
    // not for this pair of files (across file systems, an older kernel) or one that the copy
    // through a buffer meets again and can put down to the read or the write.
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

// A signal handler interrupts the run on its own thread: there is nothing to wait for.
void lockTemporaries() {}
void unlockTemporaries() {}

}  // namespace pellucor::platform
