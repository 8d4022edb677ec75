// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The POSIX platform layer: calls that are interrupted or fail, through its table of system
// calls; the modes of the files it makes; and the file calls past 4 GiB, where a 32-bit file
// offset would wrap round (the files are sparse, so they cost no room).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/input_image.h"
#include "no_memory.h"
#include "platform/platform.h"
#include "platform/system_calls.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

using platform::system_calls;

// Past 4 GiB, off any block boundary; cut to 32 bits it would be 1 GiB + 3.
constexpr std::uint64_t kFar = (std::uint64_t{5} << 30) + 3;

// A new file `name` in `dir` open for reading and writing.
int newFile(const TempDir& dir, const char* name) {
  bool exists = false;
  return platform::createNewFile(dir.file(name).c_str(), nullptr, exists);
}

TEST(FilesPast4GiB, WriteReadCopyAndLengthAtFarOffsets) {
  const TempDir dir;
  const int fd = newFile(dir, "far");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(platform::writeSome(fd, "tail", 4, &kFar), 4);

  FileId id;
  platform::FileKind kind = platform::FileKind::kOther;
  std::uint64_t size = 0;
  ASSERT_TRUE(platform::describeOpenFile(fd, id, kind, size));
  EXPECT_EQ(kind, platform::FileKind::kRegular);
  EXPECT_EQ(size, kFar + 4);

  char back[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(platform::readAt(fd, back, sizeof back, kFar), 4);  // the rest of the file
  EXPECT_EQ(std::string(back, 4), "tail");
  // Where a wrapped offset would have written: still the hole.
  EXPECT_EQ(platform::readAt(fd, back, 4, kFar - (std::uint64_t{4} << 30)), 4);
  EXPECT_EQ(std::string(back, 4), std::string(4, '\0'));

  // The kernel's copy from a far offset to the end: two bytes of the hole, then the tail.
  const int to = newFile(dir, "copy");
  ASSERT_GE(to, 0);
  std::uint64_t offset = kFar - 2;
  platform::copyInKernel(fd, to, &offset);
  EXPECT_EQ(offset, kFar + 4);
  EXPECT_EQ(platform::readAt(to, back, sizeof back, 0), 6);
  EXPECT_EQ(std::string(back, 6), std::string("\0\0tail", 6));

  EXPECT_TRUE(platform::closeFile(to));
  EXPECT_TRUE(platform::closeFile(fd));
}

// Calls of each kind that are still to be interrupted (EINTR) before they reach the system.
int interruptions = 0;

bool interruptedNow() {
  if (interruptions == 0) return false;
  --interruptions;
  errno = EINTR;
  return true;
}

ssize_t interruptedPread(int fd, void* data, size_t size, off_t offset) {
  return interruptedNow() ? -1 : ::pread(fd, data, size, offset);
}
ssize_t interruptedPwrite(int fd, const void* data, size_t size, off_t offset) {
  return interruptedNow() ? -1 : ::pwrite(fd, data, size, offset);
}
ssize_t interruptedWrite(int fd, const void* data, size_t size) {
  return interruptedNow() ? -1 : ::write(fd, data, size);
}
int interruptedFdatasync(int fd) { return interruptedNow() ? -1 : ::fdatasync(fd); }

// A call that a signal interrupts before it did anything is made again, as often as that
// happens: an interruption is no failure.
TEST(PlatformPosixTest, InterruptedCallsAreMadeAgain) {
  TempDir dir;
  bool exists = false;
  const int fd = platform::createNewFile(dir.file("file").c_str(), nullptr, exists);
  ASSERT_GE(fd, 0);
  const Replaced<decltype(system_calls.pread)> pread_calls(system_calls.pread, interruptedPread);
  const Replaced<decltype(system_calls.pwrite)> pwrite_calls(system_calls.pwrite,
                                                             interruptedPwrite);
  const Replaced<decltype(system_calls.write)> write_calls(system_calls.write, interruptedWrite);
  const Replaced<decltype(system_calls.fdatasync)> sync_calls(system_calls.fdatasync,
                                                              interruptedFdatasync);
  interruptions = 3;
  EXPECT_EQ(platform::writeSome(fd, "abc", 3, nullptr), 3);
  const std::uint64_t at = 3;
  interruptions = 2;
  EXPECT_EQ(platform::writeSome(fd, "def", 3, &at), 3);
  interruptions = 2;
  EXPECT_TRUE(platform::syncFile(fd));
  char got[6] = {};
  interruptions = 3;
  EXPECT_EQ(platform::readAt(fd, got, sizeof got, 0), 6);
  EXPECT_EQ(std::string(got, sizeof got), "abcdef");
  EXPECT_EQ(interruptions, 0);
  (void)platform::closeFile(fd);
}

// Which of openForReading's two flag calls fails: 1 the query, 2 the change.
int failing_fcntl = 0;
int fcntl_calls = 0;

int failingFcntl(int fd, int command, ...) {  // NOLINT(cert-dcl50-cpp): as fcntl itself
  if (++fcntl_calls == failing_fcntl) {
    errno = EIO;
    return -1;
  }
  if (command != F_SETFL) return ::fcntl(fd, command);
  va_list args;
  va_start(args, command);
  const int flags = va_arg(args, int);
  va_end(args);
  return ::fcntl(fd, command, flags);
}

// An input whose flags cannot be read or changed is refused, and its descriptor closed again.
TEST(PlatformPosixTest, InputWhoseFlagsCannotBeSetIsClosed) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("game.nes"), {'g'}));
  const int next = nextDescriptor(dir);
  const Replaced<decltype(system_calls.fcntl)> fcntl_calls_replaced(system_calls.fcntl,
                                                                    failingFcntl);
  for (const int failing : {1, 2}) {
    SCOPED_TRACE(failing == 1 ? "the query fails" : "the change fails");
    failing_fcntl = failing;
    fcntl_calls = 0;
    EXPECT_LT(platform::openForReading(dir.file("game.nes").c_str()), 0);
    EXPECT_EQ(fcntl_calls, failing);
    failing_fcntl = 0;
    EXPECT_EQ(nextDescriptor(dir), next);
  }
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A file made to replace another takes its mode whatever the umask (so a private file stays
// private, and a shared one shared), and, made by root, its owner and group; a new file's mode
// is 0666 less the umask, and a link at the name hands nothing on.
TEST(PlatformPosixTest, NewFileTakesTheModeOfTheFileItReplaces) {
  TempDir dir;
  const bool root = geteuid() == 0;
  const mode_t saved_umask = umask(022);
  struct Case {
    const char* what;
    mode_t earlier;  // 0: nothing at the name
    bool link;
    mode_t expected;
  };
  const Case cases[] = {
      {"nothing there", 0, false, 0644},
      {"a private file", 0600, false, 0600},
      {"a file for the group", 0640, false, 0640},
      {"a file everyone may write", 0666, false, 0666},
      {"a file that runs as its owner", 04755, false, 04755},
      {"a read-only file", 0444, false, 0444},
      {"a link to a private file", 0600, true, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string earlier = dir.file("earlier");
    const std::string target = dir.file("target");
    std::filesystem::remove(earlier);
    std::filesystem::remove(target);
    std::filesystem::remove(dir.file("new"));
    if (c.earlier != 0) {
      const std::string file = c.link ? target : earlier;
      ASSERT_TRUE(writeFileBytes(file, {'e'}));
      ASSERT_EQ(chmod(file.c_str(), c.earlier), 0);
      if (root) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(file.c_str(), c.earlier), 0);  // the change of owner clears set-ID bits
      }
      if (c.link) std::filesystem::create_symlink(target, earlier);
    }
    bool exists = true;
    const int fd = platform::createNewFile(dir.file("new").c_str(), earlier.c_str(), exists);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(platform::writeSome(fd, "n", 1, nullptr) == 1) << "not open for writing";
    (void)platform::closeFile(fd);
    EXPECT_EQ(modeOf(dir.file("new")), c.expected);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("new").c_str(), &st), 0);
    const bool handed_on = root && c.earlier != 0 && !c.link;
    EXPECT_EQ(st.st_uid, handed_on ? 65534u : geteuid());
    EXPECT_EQ(st.st_gid, handed_on ? 65534u : getegid());
  }
  umask(saved_umask);
}

int failWithPermission() {
  errno = EPERM;
  return -1;
}
int failingFchmod(int, mode_t) { return failWithPermission(); }
int failingFchown(int, uid_t, gid_t) { return failWithPermission(); }

// A new file that cannot be given the mode (or, for root, the owner) of the file it replaces
// would be more open than that file: it is removed again, and the creation fails.
void expectNewFileRemovedWhenTheEarlierCannotBeCopied(bool owner) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("earlier"), {'e'}));
  ASSERT_EQ(chmod(dir.file("earlier").c_str(), 0600), 0);
  const int next = nextDescriptor(dir);
  const Replaced<decltype(system_calls.fchmod)> fchmod_calls(
      system_calls.fchmod, owner ? system_calls.fchmod : failingFchmod);
  const Replaced<decltype(system_calls.fchown)> fchown_calls(
      system_calls.fchown, owner ? failingFchown : system_calls.fchown);
  bool exists = true;
  EXPECT_LT(platform::createNewFile(dir.file("new").c_str(), dir.file("earlier").c_str(), exists),
            0);
  EXPECT_FALSE(exists);
  EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
  EXPECT_EQ(nextDescriptor(dir), next);
}

TEST(PlatformPosixTest, NewFileThatCannotTakeTheModeIsRemoved) {
  expectNewFileRemovedWhenTheEarlierCannotBeCopied(false);
}

TEST(PlatformPosixTest, NewFileThatCannotTakeTheOwnerIsRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file away; run as root to test this";
  expectNewFileRemovedWhenTheEarlierCannotBeCopied(true);
}

// No memory left for the folder's name, which the sync after the rename needs: the replacement
// fails before the rename, and both names hold what they held.
TEST(PlatformPosixTest, NoMemoryForTheFolderNameLeavesBothNames) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("new"), {'n'}));
  ASSERT_TRUE(writeFileBytes(dir.file("earlier"), {'e'}));
  const std::string from = dir.file("new"), to = dir.file("earlier");
  ASSERT_GT(dir.path().size(), 15u) << "a folder name this short needs no memory";
  const platform::Replacement replaced = [&] {
    const NoMemory no_memory;
    return platform::replaceFile(from.c_str(), to.c_str());
  }();
  EXPECT_EQ(replaced, platform::Replacement::kFailed);
  EXPECT_EQ(readFileBytes(from), Bytes{'n'});
  EXPECT_EQ(readFileBytes(to), Bytes{'e'});
}

// With standard input closed, the next descriptor is 0: a file or folder given descriptor 0 is
// opened like any other.
TEST(PlatformPosixTest, DescriptorZeroIsLikeAnyOther) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("earlier"), {'e'}));
  const int saved_stdin = dup(STDIN_FILENO);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(close(STDIN_FILENO), 0);
  errno = EEXIST;  // as an earlier call may have left it
  bool exists = true;
  const int fd = platform::createNewFile(dir.file("new").c_str(), nullptr, exists);
  const bool new_exists = exists;
  if (fd >= 0) (void)close(fd);
  // The folder, opened to sync the rename, takes descriptor 0 now.
  const platform::Replacement replaced =
      platform::replaceFile(dir.file("new").c_str(), dir.file("earlier").c_str());
  ASSERT_EQ(dup2(saved_stdin, STDIN_FILENO), STDIN_FILENO);
  (void)close(saved_stdin);
  EXPECT_EQ(fd, 0);
  EXPECT_FALSE(new_exists);
  EXPECT_EQ(replaced, platform::Replacement::kDurable);
}

}  // namespace
}  // namespace pellucor::test
