// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The file calls past 4 GiB, where a 32-bit file offset would wrap round: offsets and lengths keep
// all 64 bits on 32-bit systems too. The files are sparse, so they cost no room.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "temp_dir.h"

namespace pellucor::test {
namespace {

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

}  // namespace
}  // namespace pellucor::test
