// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Reads of the image that POSIX may give short: a read may return fewer bytes than asked for
// before the end, and the load goes on from where it stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "files/input_image.h"
#include "guide/guide_text.h"
#include "platform/system_calls.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

// Every read gives at most 7 bytes, as a read interrupted by a signal may.
ssize_t sevenBytesAtMost(int fd, void* data, size_t size, off_t offset) {
  return ::pread(fd, data, std::min<size_t>(size, 7), offset);
}

TEST(InputImageTest, ShortReadsGoOnWhereTheyStopped) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("in.nes"), sampleImage()));
  InputImage image;
  ASSERT_TRUE(openInputImage(dir.file("in.nes").c_str(), image));
  RomTables tables;
  ImageCheck check;
  {
    const Replaced<decltype(platform::system_calls.pread)> reads(platform::system_calls.pread,
                                                                 sevenBytesAtMost);
    ASSERT_TRUE(loadRomTables(image, tables));
    ASSERT_TRUE(checkImage(image, check));
  }
  EXPECT_EQ(guideText(tables, "\n"), guideText(sampleTables(), "\n"));
  EXPECT_TRUE(check.has_signature);
  EXPECT_TRUE(check.holds_game_data);
}

}  // namespace
}  // namespace pellucor::test
