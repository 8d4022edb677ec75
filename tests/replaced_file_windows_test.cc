// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What an output keeps of the file it replaces on Windows, as ReplaceFileW keeps it: its hidden
// and system attributes and its security descriptor's access list. And an earlier file that
// cannot be looked at is not replaced.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, on which it builds.
#include <sddl.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_calls.h"
#include "platform/utf16_windows.h"
#include "platform/output_file.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

using platform::system_calls;
using Names = std::vector<std::string>;

std::wstring widened(const std::string& path) {
  std::wstring wide;
  EXPECT_TRUE(windows::widePath(path.c_str(), wide));
  return wide;
}

// The access list of the file at `path` in the security descriptors' own text form, or "(none)".
std::string accessListOf(const std::string& path) {
  DWORD size = 0;
  (void)GetFileSecurityW(widened(path).c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<unsigned char> security(size);
  LPWSTR text = nullptr;
  if (size == 0 ||
      GetFileSecurityW(widened(path).c_str(), DACL_SECURITY_INFORMATION, security.data(), size,
                       &size) == 0 ||
      ConvertSecurityDescriptorToStringSecurityDescriptorW(
          security.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr) == 0) {
    return "(none)";
  }
  std::string list = windows::toUtf8(text);
  LocalFree(text);
  return list;
}

// Gives the file at `path` the access list `list` (in the text form); false when it cannot.
bool setAccessList(const std::string& path, const wchar_t* list) {
  PSECURITY_DESCRIPTOR security = nullptr;
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(list, SDDL_REVISION_1, &security,
                                                           nullptr) == 0) {
    return false;
  }
  const bool set =
      SetFileSecurityW(widened(path).c_str(), DACL_SECURITY_INFORMATION, security) != 0;
  LocalFree(security);
  return set;
}

class ReplacedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeFileBytes(dir_.file("in.nes"), {'i', 'n'}));
    ASSERT_TRUE(platform::fileIdOf(dir_.file("in.nes").c_str(), input_));
    ASSERT_TRUE(writeFileBytes(earlier(), {'o', 'l', 'd'}));
  }

  std::string earlier() const { return dir_.file("out.txt"); }

  OutputStatus writeNew() {
    return writeOutputFile(earlier().c_str(), input_, [](int fd) {
      return writeAll(fd, "new", 3) ? OutputStatus::kWritten : OutputStatus::kWriteFailed;
    });
  }

  void expectNewFileAlone() {
    EXPECT_EQ(readFileBytes(earlier()), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
  }

  TempDir dir_;
  FileId input_;
};

// A hidden or system file stays so; an ordinary one stays ordinary.
TEST_F(ReplacedFileTest, HiddenAndSystemAttributesAreKept) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
                                 kKept, DWORD{FILE_ATTRIBUTE_NORMAL}}) {
    SCOPED_TRACE(attributes);
    ASSERT_NE(SetFileAttributesW(widened(earlier()).c_str(), attributes), 0);
    ASSERT_EQ(writeNew(), OutputStatus::kWritten);
    expectNewFileAlone();
    const DWORD now = GetFileAttributesW(widened(earlier()).c_str());
    ASSERT_NE(now, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(now & kKept, attributes & kKept);
  }
}

// The earlier file's access list, here one that no longer inherits its folder's, comes with the
// new file as it was.
TEST_F(ReplacedFileTest, AccessListIsKept) {
  const std::string inherited = accessListOf(earlier());
  if (!setAccessList(earlier(), L"D:P(A;;FA;;;WD)(A;;FR;;;BU)") ||
      accessListOf(earlier()) == inherited) {
    GTEST_SKIP() << "this file system keeps no access lists";
  }
  const std::string list = accessListOf(earlier());
  ASSERT_EQ(writeNew(), OutputStatus::kWritten);
  expectNewFileAlone();
  EXPECT_EQ(accessListOf(earlier()), list);
}

BOOL WINAPI failingSetSecurity(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL WINAPI volumeWithoutAccessLists(HANDLE, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD flags,
                                     LPWSTR, DWORD) {
  *flags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
  return TRUE;
}

// An access list that cannot be set is said; the output is in place all the same. On a volume
// that keeps none (FAT), there is none to keep, and nothing to say.
TEST_F(ReplacedFileTest, AccessListThatCannotBeSetIsSaid) {
  const Replaced<decltype(system_calls.set_object_security)> failing(
      system_calls.set_object_security, failingSetSecurity);
  EXPECT_EQ(writeNew(), OutputStatus::kAttributesLost);
  expectNewFileAlone();
  const Replaced<decltype(system_calls.volume_information)> fat(system_calls.volume_information,
                                                                volumeWithoutAccessLists);
  EXPECT_EQ(writeNew(), OutputStatus::kWritten);
  expectNewFileAlone();
}

DWORD WINAPI failingAttributes(LPCWSTR path) {
  if (windows::toUtf8(path).find("out.txt") == std::string::npos) {
    return GetFileAttributesW(path);
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_FILE_ATTRIBUTES;
}

// An earlier file whose attributes cannot be read is not replaced.
TEST_F(ReplacedFileTest, EarlierFileThatCannotBeLookedAtIsNotReplaced) {
  const Replaced<decltype(system_calls.file_attributes)> failing(system_calls.file_attributes,
                                                                 failingAttributes);
  EXPECT_EQ(writeNew(), OutputStatus::kOpenFailed);
  EXPECT_EQ(readFileBytes(earlier()), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
}

}  // namespace
}  // namespace pellucor::test
