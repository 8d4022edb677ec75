// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/image_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "test_image.h"

namespace pellucor::test {
namespace {

// Checks that checkImage answers two questions independently: the signature from the head bytes,
// and the presence of the game data from the stated length. Each row of the table at the end runs
// once through the parameterized test, which also holds empty() and looksLikeTheGame() to those
// answers. A separate test ties the length boundary used by the rows to the block map.
struct CheckCase {
  const char* name;
  // May hold fewer bytes than `size` claims, so a row can stand for a full-length image with only
  // four or five bytes.
  std::vector<std::uint8_t> head;
  std::uint64_t size;
  bool has_signature;
  // True from kDataEnd bytes on: a size of kDataEnd holds the data, kDataEnd - 1 does not.
  bool holds_game_data;
};

// GoogleTest prints a failing row through this, giving its name instead of a dump of the struct's
// bytes.
std::ostream& operator<<(std::ostream& os, const CheckCase& c) { return os << c.name; }

class ImageCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ImageCheckTest, TellsSignatureAndLength) {
  const CheckCase& c = GetParam();
  // In the "empty" row, data() may be null with a head size of 0, so checkImage must accept that
  // pair.
  const ImageCheck check = checkImage(c.head.data(), c.head.size(), c.size);
  EXPECT_EQ(check.size, c.size);
  EXPECT_EQ(check.has_signature, c.has_signature);
  EXPECT_EQ(check.holds_game_data, c.holds_game_data);
  EXPECT_EQ(check.empty(), c.size == 0);
  // Neither answer is enough alone: "lower case" has the length without the signature, "one byte
  // short of it" the reverse.
  EXPECT_EQ(check.looksLikeTheGame(), c.has_signature && c.holds_game_data);
}

INSTANTIATE_TEST_SUITE_P(
    Images, ImageCheckTest,
    ::testing::Values(
        CheckCase{"empty", {}, 0, false, false},
        CheckCase{"the game's length", {'N', 'E', 'S', 0x1A, 5}, kGameImageSize, true, true},
        CheckCase{"exactly the end of the game data", {'N', 'E', 'S', 0x1A}, kDataEnd, true, true},
        CheckCase{"one byte short of it", {'N', 'E', 'S', 0x1A}, kDataEnd - 1, true, false},
        CheckCase{"the signature alone", {'N', 'E', 'S', 0x1A}, 4, true, false},
        CheckCase{"three bytes of it", {'N', 'E', 'S'}, 3, false, false},
        CheckCase{"lower case", {'n', 'e', 's', 0x1A}, kGameImageSize, false, true},
        CheckCase{"a different fourth byte", {'N', 'E', 'S', 0x1B}, kGameImageSize, false, true},
        CheckCase{"text", {'h', 'e', 'l', 'l', 'o'}, kGameImageSize, false, true},
        // A head the caller cut short says nothing of a longer image's signature.
        CheckCase{
            "a head shorter than the signature", {'N', 'E', 'S'}, kGameImageSize, false, true}));

// The rows above probe the boundary at kDataEnd, which shows something only while it equals the
// kGameDataEnd of the code and the end of the enemy zones' block.
TEST(ImageCheckTest, GameDataEndsWithTheEnemyZones) {
  EXPECT_EQ(kGameDataEnd, kDataEnd);
  EXPECT_EQ(kGameDataEnd, kBlockMap[kEnemyZones].end());
}

}  // namespace
}  // namespace pellucor::test
