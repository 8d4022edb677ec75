// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The Windows platform layer where the system's calls fail, through its table of system calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_calls.h"
#include "system_faults.h"
#include "temp_dir.h"

namespace pellucor::test {
namespace {

using platform::system_calls;

int failingOpenOsfhandle(std::intptr_t, int) { return -1; }

// Out of descriptors for a file just made: it is closed and removed again.
TEST(PlatformWindowsTest, NewFileWithoutADescriptorIsRemoved) {
  TempDir dir;
  const Replaced<decltype(system_calls.open_osfhandle)> calls(system_calls.open_osfhandle,
                                                              failingOpenOsfhandle);
  bool exists = true;
  EXPECT_LT(platform::createNewFile(dir.file("new").c_str(), nullptr, exists), 0);
  EXPECT_FALSE(exists);
  EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

// Backslashes and a drive's colon end a folder too.
TEST(PathTest, FolderEndsAtEveryWindowsSeparator) {
  const struct {
    const char* path;
    std::size_t folder;
  } cases[] = {{"C:out.txt", 2}, {"C:\\out.txt", 3}, {"\\out.txt", 1}, {"sub\\out.txt", 4},
               {"a/b\\out.txt", 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::folderLength(c.path), c.folder) << c.path;
    EXPECT_EQ(platform::folderPrefix(c.path), std::string(c.path, c.folder)) << c.path;
  }
}

}  // namespace
}  // namespace pellucor::test
