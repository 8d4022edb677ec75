// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What an output keeps of the file it replaces on POSIX: its access list, extended attributes
// and mode; where it cannot, it gives no one more than that file did. And an earlier file that
// cannot be looked at is not replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "no_memory.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "platform/system_calls.h"
#include "run_tool.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

using platform::system_calls;
using Names = std::vector<std::string>;

constexpr const char* kAccessList = "system.posix_acl_access";

// The value of the extended attribute `name` of `path`, or "(none)".
std::string attribute(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// setfacl with `args`; false where it is missing or fails (a file system without access lists).
bool setfacl(const std::vector<std::string>& args) {
  return hostProgramSucceeds("/usr/bin/setfacl", args);
}
// setfattr -n NAME -v VALUE on `path`; false where it is missing or fails.
bool setfattr(const std::string& path, const std::string& name, const std::string& value) {
  return hostProgramSucceeds("/usr/bin/setfattr", {"-n", name, "-v", value, path});
}

class ReplacedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeFileBytes(dir_.file("in.nes"), {'i', 'n'}));
    ASSERT_TRUE(platform::fileIdOf(dir_.file("in.nes").c_str(), input_));
    ASSERT_TRUE(writeFileBytes(earlier(), {'o', 'l', 'd'}));
  }

  std::string earlier() const { return dir_.file("out.txt"); }

  // Gives the earlier file `mode` and then the access list `acl` (setfacl's form), or skips the
  // test where this file system or system has none.
  void giveAccessList(mode_t mode, const std::string& acl) {
    ASSERT_EQ(chmod(earlier().c_str(), mode), 0);
    if (!setfacl({"-m", acl, earlier()})) {
      GTEST_SKIP() << "setfacl is missing, or this file system keeps no access lists";
    }
  }

  // Writes "new" over the earlier file; `during` holds the mode of the temporary as it is
  // written, and whether it had an access list then.
  OutputStatus writeNew() {
    filled_ = false;
    return writeOutputFile(earlier().c_str(), input_, [this](int fd) {
      filled_ = true;
      struct stat st {};
      during_mode_ = fstat(fd, &st) == 0 ? st.st_mode & 0777 : 07777;
      char list[256];
      during_listed_ = fgetxattr(fd, kAccessList, list, sizeof list) >= 0;
      return writeAll(fd, "new", 3) ? OutputStatus::kWritten : OutputStatus::kWriteFailed;
    });
  }

  void expectNewFileAlone() {
    EXPECT_EQ(readFileBytes(earlier()), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
  }

  void expectEarlierFileKept() {
    EXPECT_EQ(readFileBytes(earlier()), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
  }

  TempDir dir_;
  FileId input_;
  mode_t during_mode_ = 0;
  bool during_listed_ = false;
  bool filled_ = false;  // whether the last writeNew() came to write the new file
};

// The access list and the extended attributes (an empty one too) come with the new file, byte
// for byte, and its mode too (the group bits being the list's mask), as `cp --preserve=all`
// keeps them.
TEST_F(ReplacedFileTest, AccessListAndAttributesAreKept) {
  giveAccessList(0640, "u:nobody:rw-");
  if (HasFatalFailure() || IsSkipped()) return;
  if (!setfattr(earlier(), "user.note", "for the group")) {
    GTEST_SKIP() << "setfattr is missing, or this file system keeps no user attributes";
  }
  ASSERT_TRUE(setfattr(earlier(), "user.empty", ""));
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_TRUE(setfattr(earlier(), "trusted.kept", "yes"));
  }
  const std::string list = attribute(earlier(), kAccessList);
  const mode_t mode = modeOf(earlier());
  EXPECT_EQ(mode, 0660u) << "the mask shows as the group bits";

  ASSERT_EQ(writeNew(), OutputStatus::kWritten);
  expectNewFileAlone();
  EXPECT_EQ(attribute(earlier(), kAccessList), list);
  EXPECT_EQ(attribute(earlier(), "user.note"), "for the group");
  EXPECT_EQ(attribute(earlier(), "user.empty"), "") << "an empty value is a value too";
  if (root) {
    EXPECT_EQ(attribute(earlier(), "trusted.kept"), "yes");
  }
  EXPECT_EQ(modeOf(earlier()), mode);
  // While it was written, the owning group could not write it, as it could not write the
  // earlier file.
  EXPECT_EQ(during_mode_, 0640u);
}

// The first read of each kind that asks for the bytes finds them grown since their size was
// asked for, as another program may change them in between.
bool get_grew = false, list_grew = false;
ssize_t growingGetxattr(const char* path, const char* name, void* value, size_t size) {
  if (size != 0 && !get_grew) {
    get_grew = true;
    errno = ERANGE;
    return -1;
  }
  return ::lgetxattr(path, name, value, size);
}
ssize_t growingListxattr(const char* path, char* names, size_t size) {
  if (size != 0 && !list_grew) {
    list_grew = true;
    errno = ERANGE;
    return -1;
  }
  return ::llistxattr(path, names, size);
}

// A list of attributes gone between its size and its read, as when the file system stops
// keeping them.
ssize_t listxattrGoneAtTheRead(const char* path, char* names, size_t size) {
  if (size != 0) {
    errno = ENOTSUP;
    return -1;
  }
  const ssize_t real = ::llistxattr(path, names, size);
  return real > 0 ? real : 16;
}

// Attributes that cannot be listed because the file system keeps none are none to keep: the
// file is replaced as one without them, and nothing is said lost.
TEST_F(ReplacedFileTest, AttributesGoneBetweenTheirSizeAndTheirReadAreNone) {
  {
    const Replaced<decltype(system_calls.llistxattr)> gone(system_calls.llistxattr,
                                                           listxattrGoneAtTheRead);
    ASSERT_EQ(writeNew(), OutputStatus::kWritten);
  }
  expectNewFileAlone();
}

// An attribute that another program removes between the list and the read of it.
ssize_t getxattrNoteRemoved(const char* path, const char* name, void* value, size_t size) {
  if (std::strcmp(name, "user.note") == 0) {
    errno = ENODATA;
    return -1;
  }
  return ::lgetxattr(path, name, value, size);
}

// An attribute removed since it was listed was not there to keep: the rest is kept, and nothing
// is said lost.
TEST_F(ReplacedFileTest, AttributeRemovedSinceItWasListedIsNotMissed) {
  if (!setfattr(earlier(), "user.note", "for the group") || !setfattr(earlier(), "user.b", "2")) {
    GTEST_SKIP() << "setfattr is missing, or this file system keeps no user attributes";
  }
  {
    const Replaced<decltype(system_calls.lgetxattr)> get_calls(system_calls.lgetxattr,
                                                               getxattrNoteRemoved);
    ASSERT_EQ(writeNew(), OutputStatus::kWritten);
  }
  expectNewFileAlone();
  EXPECT_EQ(attribute(earlier(), "user.note"), "(none)");
  EXPECT_EQ(attribute(earlier(), "user.b"), "2");
}

ssize_t failingListxattr(const char*, char*, size_t) {
  errno = EIO;
  return -1;
}

// Attributes that cannot be listed (a failing disk) may be there all the same: the new file is
// put in place, and says that they may be lost.
TEST_F(ReplacedFileTest, AttributesThatCannotBeListedAreSaidLost) {
  {
    const Replaced<decltype(system_calls.llistxattr)> failing(system_calls.llistxattr,
                                                              failingListxattr);
    EXPECT_EQ(writeNew(), OutputStatus::kAttributesLost);
  }
  expectNewFileAlone();
}

// An access list or a list of attributes that grows while it is read is read again, and kept.
TEST_F(ReplacedFileTest, AttributesThatGrowWhileTheyAreReadAreReadAgain) {
  giveAccessList(0640, "u:nobody:rw-");
  if (HasFatalFailure() || IsSkipped()) return;
  if (!setfattr(earlier(), "user.note", "for the group")) {
    GTEST_SKIP() << "setfattr is missing, or this file system keeps no user attributes";
  }
  const std::string list = attribute(earlier(), kAccessList);
  get_grew = list_grew = false;
  {
    const Replaced<decltype(system_calls.lgetxattr)> get_calls(system_calls.lgetxattr,
                                                               growingGetxattr);
    const Replaced<decltype(system_calls.llistxattr)> list_calls(system_calls.llistxattr,
                                                                 growingListxattr);
    ASSERT_EQ(writeNew(), OutputStatus::kWritten);
  }
  EXPECT_TRUE(get_grew && list_grew) << "no read met a grown value";
  expectNewFileAlone();
  EXPECT_EQ(attribute(earlier(), kAccessList), list);
  EXPECT_EQ(attribute(earlier(), "user.note"), "for the group");
}

int failingSetxattr(int, const char*, const void*, size_t, int) {
  errno = EPERM;
  return -1;
}
const char* refused_attribute = nullptr;
int refusingSetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  if (std::strcmp(name, refused_attribute) == 0) return failingSetxattr(fd, name, value, size, flags);
  return ::fsetxattr(fd, name, value, size, flags);
}

// Where the access list cannot be set (the file system refuses it, or the user may not), the
// new file's mode gives no class of user more than the list gave anyone in it: the group its
// own entry within the mask, not the mask; everyone else no more than a named user or group had.
// The output is in place, and says what it could not keep.
TEST_F(ReplacedFileTest, AccessListThatCannotBeKeptGivesNoOneMore) {
  struct Case {
    mode_t mode;
    const char* acl;
    mode_t expected;
  };
  const Case cases[] = {
      {0640, "u:nobody:rw-", 0640},              // the mask rw-, the group r--
      {0644, "u:nobody:---", 0600},              // nobody, who may be in the group, could not read
      {0666, "g:nogroup:r--", 0664},             // the named group could read but not write
      {0660, "u:nobody:rw-,g::r--,m::r--", 0640},  // the mask held the group to reading
      {02770, "u:nobody:r--", 02740},            // set-group-ID stays
      {0755, "u:nobody:r--", 0744},              // nobody could not run it, so no one else may
  };
  refused_attribute = kAccessList;
  const Replaced<decltype(system_calls.fsetxattr)> refused(system_calls.fsetxattr,
                                                           refusingSetxattr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acl);
    ASSERT_TRUE(writeFileBytes(earlier(), {'o', 'l', 'd'}));
    ASSERT_EQ(chmod(earlier().c_str(), 0600), 0);
    giveAccessList(c.mode, c.acl);
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_EQ(writeNew(), OutputStatus::kAttributesLost);
    expectNewFileAlone();
    EXPECT_EQ(attribute(earlier(), kAccessList), "(none)");
    EXPECT_EQ(modeOf(earlier()), c.expected);
    EXPECT_EQ(during_mode_, c.expected & 0777);
  }
}

// The rename, after which another program puts a file at the temporary's name at once.
std::string taken_after_rename;
int renameThenTaken(const char* from, const char* to) {
  const int result = ::rename(from, to);
  if (result == 0 && writeFileBytes(from, {'x'})) taken_after_rename = from;
  return result;
}

// An extended attribute the user may not set is left out; the rest, and the mode, are kept. The
// output is in place, so the temporary's name is no longer the tool's: what another program puts
// there then stays.
TEST_F(ReplacedFileTest, AttributeThatCannotBeKeptIsSaid) {
  if (!setfattr(earlier(), "user.a", "1") || !setfattr(earlier(), "user.b", "2")) {
    GTEST_SKIP() << "setfattr is missing, or this file system keeps no user attributes";
  }
  ASSERT_EQ(chmod(earlier().c_str(), 0604), 0);
  refused_attribute = "user.a";
  const Replaced<decltype(system_calls.fsetxattr)> refused(system_calls.fsetxattr,
                                                           refusingSetxattr);
  taken_after_rename.clear();
  {
    const Replaced<decltype(system_calls.rename)> renames(system_calls.rename, renameThenTaken);
    EXPECT_EQ(writeNew(), OutputStatus::kAttributesLost);
  }
  ASSERT_FALSE(taken_after_rename.empty());
  EXPECT_EQ(readFileBytes(taken_after_rename), Bytes{'x'}) << "another program's file was removed";
  std::filesystem::remove(taken_after_rename);
  expectNewFileAlone();
  EXPECT_EQ(attribute(earlier(), "user.a"), "(none)");
  EXPECT_EQ(attribute(earlier(), "user.b"), "2");
  EXPECT_EQ(modeOf(earlier()), 0604u);
}

// A folder's default access list gives new files its entries; a file replacing one without a
// list takes none of them, not even while it is written. A new file at a free name keeps the
// folder's, as any new file there.
TEST_F(ReplacedFileTest, FoldersDefaultAccessListIsNotTakenOver) {
  ASSERT_EQ(chmod(earlier().c_str(), 0600), 0);
  if (!setfacl({"-d", "-m", "u:nobody:rw-", dir_.path()})) {
    GTEST_SKIP() << "setfacl is missing, or this file system keeps no access lists";
  }
  ASSERT_EQ(writeNew(), OutputStatus::kWritten);
  expectNewFileAlone();
  EXPECT_FALSE(during_listed_);
  EXPECT_EQ(attribute(earlier(), kAccessList), "(none)");
  EXPECT_EQ(modeOf(earlier()), 0600u);

  ASSERT_EQ(writeOutputFile(dir_.file("free.txt").c_str(), input_,
                            [](int fd) {
                              return writeAll(fd, "n", 1) ? OutputStatus::kWritten
                                                          : OutputStatus::kWriteFailed;
                            }),
            OutputStatus::kWritten);
  EXPECT_NE(attribute(dir_.file("free.txt"), kAccessList), "(none)");
}

// What the file calls did, in order: "w" a write, "m" and the mode for a change of mode.
std::vector<std::string> file_calls;
int watchedFchmod(int fd, mode_t mode) {
  file_calls.push_back("m" + std::to_string(mode));
  return ::fchmod(fd, mode);
}
ssize_t watchedWrite(int fd, const void* data, size_t size) {
  file_calls.emplace_back("w");
  return ::write(fd, data, size);
}
ssize_t noAttributesList(const char*, char*, size_t) {
  errno = ENOTSUP;
  return -1;
}
ssize_t noAttributesGet(const char*, const char*, void*, size_t) {
  errno = ENOTSUP;
  return -1;
}

// The mode of a file that runs with its group's rights is set again after the last write, which
// clears that bit for a user without the privilege to keep it (the end-to-end tests run the
// tool as one); also on a file system that keeps no extended attributes.
TEST_F(ReplacedFileTest, SetGroupIdIsSetAfterTheLastWrite) {
  for (const bool attributes : {true, false}) {
    SCOPED_TRACE(attributes ? "with extended attributes" : "without");
    ASSERT_TRUE(writeFileBytes(earlier(), {'o', 'l', 'd'}));
    ASSERT_EQ(chmod(earlier().c_str(), 02750), 0);
    file_calls.clear();
    {
      const Replaced<decltype(system_calls.fchmod)> fchmod_calls(system_calls.fchmod,
                                                                 watchedFchmod);
      const Replaced<decltype(system_calls.write)> write_calls(system_calls.write, watchedWrite);
      const Replaced<decltype(system_calls.llistxattr)> list_calls(
          system_calls.llistxattr, attributes ? system_calls.llistxattr : noAttributesList);
      const Replaced<decltype(system_calls.lgetxattr)> get_calls(
          system_calls.lgetxattr, attributes ? system_calls.lgetxattr : noAttributesGet);
      ASSERT_EQ(writeNew(), OutputStatus::kWritten);
    }
    expectNewFileAlone();
    EXPECT_EQ(modeOf(earlier()), 02750u);
    ASSERT_FALSE(file_calls.empty());
    EXPECT_EQ(file_calls.back(), "m" + std::to_string(02750));
    EXPECT_NE(std::find(file_calls.begin(), file_calls.end(), "w"), file_calls.end());
  }
}

// A new file that seems made with another group than the earlier file's, as a user's own or a
// set-group-ID folder's; whether that user may give it the earlier file's.
gid_t seen_group = 0;
bool group_refused = false;
mode_t mode_before_the_group = 0;  // the mode the file was made with, until its group is set
int fstatOfAnotherGroup(int fd, struct stat* st) {
  const int result = ::fstat(fd, st);
  if (result == 0) st->st_gid = seen_group;
  return result;
}
int fchownOfTheGroup(int fd, uid_t owner, gid_t group) {
  if (owner != static_cast<uid_t>(-1)) return ::fchown(fd, owner, group);  // root's, of both
  struct stat st {};
  if (mode_before_the_group == 07777 && ::fstat(fd, &st) == 0) {
    mode_before_the_group = st.st_mode & 07777;
  }
  if (group_refused) {
    errno = EPERM;
    return -1;
  }
  const int result = ::fchown(fd, owner, group);
  if (result == 0) seen_group = group;
  return result;
}

// A new file made with another group than the earlier one's takes the earlier group where the
// user may give it (a member of that group); where not, that other group gets nothing the
// earlier file gave its own, neither while the file is written nor after: no group bits and no
// set-group-ID, and the output says it. With no group bits to lose there is nothing to say.
TEST_F(ReplacedFileTest, GroupThatCannotBeKeptGetsNothing) {
  struct Case {
    const char* what;
    mode_t mode;
    bool refused;
    mode_t expected;
    OutputStatus status;
  };
  const Case cases[] = {
      {"the group given", 02660, false, 02660, OutputStatus::kWritten},
      {"the group refused", 02660, true, 0600, OutputStatus::kAttributesLost},
      {"the group refused, with nothing for it", 0604, true, 0604, OutputStatus::kWritten},
  };
  const Replaced<decltype(system_calls.fstat)> fstat_calls(system_calls.fstat,
                                                           fstatOfAnotherGroup);
  const Replaced<decltype(system_calls.fchown)> fchown_calls(system_calls.fchown,
                                                             fchownOfTheGroup);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(writeFileBytes(earlier(), {'o', 'l', 'd'}));
    ASSERT_EQ(chmod(earlier().c_str(), c.mode), 0);
    struct stat st {};
    ASSERT_EQ(stat(earlier().c_str(), &st), 0);
    seen_group = st.st_gid + 1;
    group_refused = c.refused;
    mode_before_the_group = 07777;
    EXPECT_EQ(writeNew(), c.status);
    EXPECT_EQ(mode_before_the_group & 02070, 0u) << "the other group could open it at once";
    expectNewFileAlone();
    EXPECT_EQ(modeOf(earlier()), c.expected);
    EXPECT_EQ(during_mode_, c.expected & 0777);
    EXPECT_EQ(seen_group == st.st_gid, !c.refused) << "the earlier group given";
  }
}

int lstatFailure = EIO;
int failingLstat(const char* path, struct stat* st) {
  if (std::strstr(path, "out.txt") != nullptr && std::strstr(path, ".tmp") == nullptr) {
    errno = lstatFailure;
    return -1;
  }
  return ::lstat(path, st);
}
ssize_t failingGetxattr(const char*, const char*, void*, size_t) {
  errno = EIO;
  return -1;
}

// An access list of 28 bytes, the last memory there is: reading it runs out.
std::optional<NoMemory> out_of_memory;
ssize_t getxattrRunningOutOfMemory(const char*, const char*, void*, size_t) {
  out_of_memory.emplace();
  return 28;
}

// When the earlier file cannot be looked at (a failing disk, say), it is not replaced: how open
// the new file may be is not known. Where that shows at once, the new file is not even written.
// A look that finds nothing is a free name.
TEST_F(ReplacedFileTest, EarlierFileThatCannotBeLookedAtIsNotReplaced) {
  {
    SCOPED_TRACE("its status");
    const Replaced<decltype(system_calls.lstat)> failing(system_calls.lstat, failingLstat);
    EXPECT_EQ(writeNew(), OutputStatus::kOpenFailed);
    EXPECT_FALSE(filled_);
    expectEarlierFileKept();
  }
  {
    SCOPED_TRACE("its access list");
    const Replaced<decltype(system_calls.lgetxattr)> failing(system_calls.lgetxattr,
                                                             failingGetxattr);
    EXPECT_EQ(writeNew(), OutputStatus::kOpenFailed);
    expectEarlierFileKept();
  }
  {
    SCOPED_TRACE("no memory to read its access list");
    {
      const Replaced<decltype(system_calls.lgetxattr)> failing(system_calls.lgetxattr,
                                                               getxattrRunningOutOfMemory);
      EXPECT_EQ(writeNew(), OutputStatus::kOpenFailed);
      out_of_memory.reset();
    }
    EXPECT_FALSE(filled_);
    expectEarlierFileKept();
  }
  {
    SCOPED_TRACE("nothing there");
    lstatFailure = ENOENT;
    const Replaced<decltype(system_calls.lstat)> failing(system_calls.lstat, failingLstat);
    EXPECT_EQ(writeNew(), OutputStatus::kWritten);
    lstatFailure = EIO;
    expectNewFileAlone();
  }
}

}  // namespace
}  // namespace pellucor::test
