// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "files/input_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/system_calls.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

// The check of an open image, with the `fail`th read of the check failing (0: none): the
// image's length as the system gave it at the open is kept, so an image that holds the game data
// is read no further than its first bytes, and only a shorter one is read to its end.
struct CheckReadCase {
  const char* what;
  std::size_t size;
  int fail;
  bool checked;  // false: the check reports the failed read
};

std::ostream& operator<<(std::ostream& os, const CheckReadCase& c) { return os << c.what; }

class CheckReadTest : public ::testing::TestWithParam<CheckReadCase> {};

TEST_P(CheckReadTest, ReadsOnlyWhatTheLengthAtTheOpenLeavesOpen) {
  const CheckReadCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("in.nes"), patternImage(c.size)));
  InputImage image;
  ASSERT_TRUE(openInputImage(dir.file("in.nes").c_str(), image));
  EXPECT_EQ(image.size, c.size);
  ImageCheck check;
  std::optional<Fault> fault;
  if (c.fail > 0) fault.emplace(Call::kRead, c.fail);
  const bool checked = checkImage(image, check);
  fault.reset();
  EXPECT_EQ(checked, c.checked);
  if (!c.checked) return;
  EXPECT_EQ(check.size, c.size);
  EXPECT_EQ(check.holds_game_data, c.size >= kDataEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Images, CheckReadTest,
    ::testing::Values(CheckReadCase{"the game's length, read whole", 81936, 0, true},
                      CheckReadCase{"the game's length, its reads past the signature failing",
                                    81936, 2, true},
                      CheckReadCase{"the game data exactly, its reads past the signature failing",
                                    kDataEnd, 2, true},
                      CheckReadCase{"shorter, read whole", 30000, 0, true},
                      CheckReadCase{"shorter, a read of its length failing", 30000, 2, false},
                      CheckReadCase{"shorter, a later read of its length failing", 30000, 3,
                                    false},
                      CheckReadCase{"the signature's read failing", 81936, 1, false}));

// A file that the system gives as empty at the open, as under /proc, is read for its length,
// but no further than the game data's end: that is all the guides and the copy need of it.
TEST(CheckReadTest, LengthOfZeroAtTheOpenIsReadToTheGameDataEndAtMost) {
  TempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, kDataEnd, std::size_t{81936}}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(writeFileBytes(dir.file("in.nes"), patternImage(size)));
    InputImage image;
    ASSERT_TRUE(openInputImage(dir.file("in.nes").c_str(), image));
    image.size = 0;
    ImageCheck check;
    ASSERT_TRUE(checkImage(image, check));
    EXPECT_EQ(check.size, std::min(size, kDataEnd));
    EXPECT_EQ(check.holds_game_data, size >= kDataEnd);
  }
}

int closed_descriptor = -1;

int closeWatched(int fd) {
  closed_descriptor = fd;
  return 0;
}

// Descriptor 0 is a descriptor like any other: the image gets it when standard input was closed
// at the start, and it is closed as any other is.
TEST(InputImageTest, ImageOnDescriptorZeroIsClosed) {
  const Replaced<decltype(platform::system_calls.close)> closes(platform::system_calls.close,
                                                                closeWatched);
  closed_descriptor = -1;
  InputImage image;
  image.fd = 0;
  image.close();
  EXPECT_EQ(closed_descriptor, 0);
  EXPECT_EQ(image.fd, -1);
}

}  // namespace
}  // namespace pellucor::test
