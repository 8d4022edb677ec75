// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/rom_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "test_image.h"

namespace pellucor::test {
namespace {

// The block's bytes as the image holds them, with zeros where the image ends early.
Bytes expectedBlock(const Bytes& image, BlockIndex b) {
  // Sized from the map and zeroed first, so bytes the image lacks need no step of their own: an
  // empty image gives a block of zeros at full length.
  Bytes bytes(kBlockMap[b].size(), 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The position is worked out in 64 bits and narrowed only once it is known to lie inside the
    // image.
    const std::uint64_t at = kBlockMap[b].offset + i;
    if (at < image.size()) bytes[i] = image[static_cast<std::size_t>(at)];
  }
  return bytes;
}

bool allZero(const Bytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(BlockMapTest, BlocksLieWhereTheImageKeepsThem) {
  // File offsets and lengths as decimal numbers, independent of how the map writes them.
  const struct {
    std::uint64_t offset;
    std::size_t size;
  } expected[kBlockCount] = {{kZonesAt, 100},    {kTreasuresAt, 124}, {kCarriedAAt, 150},
                             {kCarriedBAt, 150}, {kEnemiesAt, 640},   {kCarriedCAt, 10}};
  // Row b of the table stands for block b of the map, so the rows must keep the map's order. A
  // block added without a row here would be compared with zeros.
  for (std::size_t b = 0; b < kBlockCount; ++b) {
    EXPECT_EQ(kBlockMap[b].offset, expected[b].offset) << kBlockMap[b].name;
    EXPECT_EQ(kBlockMap[b].size(), expected[b].size) << kBlockMap[b].name;
  }
}

// Cut points of the image, each ending inside or between blocks, and whether each block (in
// map order) then comes whole from the file (W), partly (P) or not at all (-).
struct CutCase {
  const char* what;
  std::size_t size;
  // One letter for each block, indexed by block number, so it needs kBlockCount letters. In
  // "-W--PW" the cut falls in block 4, the enemies; block 5 is whole although it comes later in
  // the map, because it lies earlier in the image.
  const char* blocks;
};

// GoogleTest finds this by argument-dependent lookup and prints the case with it when a test
// fails.
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.what << " (" << c.size << " bytes)"; }

class LoadTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(LoadTest, FillsWhatTheFileHoldsAndLeavesTheRestZero) {
  const CutCase& c = GetParam();
  Bytes image = sampleImage();
  image.resize(c.size);
  RomTables tables;
  // A short image is no failure: the load succeeds even for the empty one, and the tables alone
  // show what was missing.
  ASSERT_TRUE(loadFromBytes(image, tables));
  // The load from bytes (the page's) meets the end of the image as the load from a file does.
  RomTables from_bytes;
  loadRomTables(image.data(), image.size(), from_bytes);
  for (std::size_t b = 0; b < kBlockCount; ++b) {
    SCOPED_TRACE(kBlockMap[b].name);
    const Bytes& got = tables.blocks[b].bytes;
    // A block keeps its full length however little of it was read, so record offsets stay within
    // it.
    ASSERT_EQ(got.size(), kBlockMap[b].size());
    EXPECT_EQ(got, expectedBlock(image, static_cast<BlockIndex>(b)));
    EXPECT_EQ(from_bytes.blocks[b].bytes, got);
    // Taken from the uncut sample, so that a block that is whole can be told from one that merely
    // matches the cut image.
    const Bytes whole = expectedBlock(sampleImage(), static_cast<BlockIndex>(b));
    switch (c.blocks[b]) {
      case 'W':
        EXPECT_EQ(got, whole);
        break;
      case '-':
        EXPECT_TRUE(allZero(got));
        break;
      default:
        // Both checks lean on the sample: it needs a non-zero byte before the cut and another
        // after it. With the image one byte short, block 0 differs from the whole in its last byte
        // alone.
        EXPECT_NE(got, whole);
        EXPECT_FALSE(allZero(got));
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    CutImages, LoadTest,
    ::testing::Values(CutCase{"empty", 0, "------"},
                      CutCase{"four bytes into carried block C", kCarriedCAt + 4, "-----P"},
                      CutCase{"five bytes into the enemies", kEnemiesAt + 5, "-W--PW"},
                      CutCase{"between the enemies and carried block A", 30000, "-W--WW"},
                      CutCase{"inside carried block B", 62600, "-WWPWW"},
                      CutCase{"one byte short of the last block's end", kDataEnd - 1, "PWWWWW"},
                      CutCase{"at the last block's end", kDataEnd, "WWWWWW"},
                      CutCase{"the game's length", kGameImageSize, "WWWWWW"}),
    [](const ::testing::TestParamInfo<CutCase>& info) {
      // Test names may hold only letters, digits and underscores, and must differ within the
      // suite. "four bytes into carried block C" becomes "four_bytes_into_carried_block_C".
      std::string name = info.param.what;
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      return name;
    });

TEST(LoadTest, ShortReadKeepsTheCutRecord) {
  // Five bytes into the enemies: record 0 holds them, then eleven zeros; records 1 on are zero.
  Bytes image = sampleImage();
  image.resize(kEnemiesAt + 5);
  RomTables tables;
  ASSERT_TRUE(loadFromBytes(image, tables));
  const Bytes& enemies = tables.blocks[kEnemies].bytes;
  EXPECT_TRUE(std::equal(enemies.begin(), enemies.begin() + 5, image.begin() + kEnemiesAt));
  // The other 635 bytes: 11 left of record 0 and 39 records of 16.
  EXPECT_TRUE(allZero(Bytes(enemies.begin() + 5, enemies.end())));
}

TEST(LoadTest, GapBetweenTreasuresAndEnemiesIsNeverRead) {
  Bytes image = sampleImage();
  image[kEnemiesAt - 2] = 0xEE;
  image[kEnemiesAt - 1] = 0xEE;
  RomTables tables;
  ASSERT_TRUE(loadFromBytes(image, tables));
  // Compared with the unmarked sample, so a marker byte that slipped into either block would show.
  EXPECT_EQ(tables.blocks[kTreasures].bytes, expectedBlock(sampleImage(), kTreasures));
  EXPECT_EQ(tables.blocks[kEnemies].bytes, expectedBlock(sampleImage(), kEnemies));
}

TEST(RecordTest, FieldsAreReadSignedOrUnsigned) {
  RomTables tables;
  // Fills treasure record 0, which is four bytes long. 0xC8 is 200 unsigned and 200 - 256 = -56
  // signed, so one value tells the two readings apart.
  std::fill(tables.blocks[kTreasures].bytes.begin(), tables.blocks[kTreasures].bytes.begin() + 4,
            0xC8);
  std::fill(tables.blocks[kEnemies].bytes.begin(), tables.blocks[kEnemies].bytes.begin() + 16,
            0xC8);
  // Zone 19 starts at 5 * 19 = 95, so its entry 4 is byte 99, the last of the block.
  tables.blocks[kEnemyZones].bytes[5 * 19 + 4] = 0x80;
  const TreasureRecord t = treasureRecord(tables, 0);
  EXPECT_EQ(t.map_index, -56);
  EXPECT_EQ(t.x, -56);
  EXPECT_EQ(t.y, -56);
  EXPECT_EQ(t.item_code, -56);
  const EnemyStatRecord e = enemyStatRecord(tables, 0);
  EXPECT_EQ(e.hp, 200);
  EXPECT_EQ(e.str, 200);
  EXPECT_EQ(e.gp, 200);
  EXPECT_EQ(zoneRecord(tables, 19).enemies[4], -128);
}

TEST(RecordTest, RecordsAreReadAtTheirPositions) {
  const RomTables tables = sampleTables();
  const Bytes& enemies = tables.blocks[kEnemies].bytes;
  // Records 39, 30 and 19 are the last of their blocks, where a wrong record length is furthest
  // off: 39 * 16 = 624 of 640 bytes.
  const EnemyStatRecord e = enemyStatRecord(tables, 39);
  EXPECT_EQ(e.str, enemies[39 * 16 + 0]);
  EXPECT_EQ(e.def, enemies[39 * 16 + 1]);
  EXPECT_EQ(e.hp, enemies[39 * 16 + 2]);
  EXPECT_EQ(e.xp, enemies[39 * 16 + 6]);
  EXPECT_EQ(e.gp, enemies[39 * 16 + 7]);
  // Item codes and zone entries are read signed but the block's bytes are not, so these two
  // comparisons hold only while the sample's bytes there are below 0x80.
  EXPECT_EQ(treasureRecord(tables, 30).item_code, tables.blocks[kTreasures].bytes[30 * 4 + 3]);
  EXPECT_EQ(zoneRecord(tables, 19).enemies[0],
            tables.blocks[kEnemyZones].bytes[static_cast<std::size_t>(19) * 5]);
}

TEST(PatchTest, OnEmptyTablesOnlyThePatchedBytesAreSet) {
  RomTables tables;
  applyFixedPatch(tables);
  for (std::size_t b = 0; b < kBlockCount; ++b) {
    const Bytes& bytes = tables.blocks[b].bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool patched =
          b == kEnemies && i >= kPatchedEnemyInBlock && i < kPatchedEnemyInBlock + kPatch.size();
      if (!patched) {
        EXPECT_EQ(bytes[i], 0) << kBlockMap[b].name << " byte " << i;
      }
    }
  }
  const Bytes& enemies = tables.blocks[kEnemies].bytes;
  // Comparing whole vectors also pins the patch's length at eight bytes.
  EXPECT_EQ(
      Bytes(enemies.begin() + kPatchedEnemyInBlock, enemies.begin() + kPatchedEnemyInBlock + 8),
      Bytes(kPatch.begin(), kPatch.end()));
}

TEST(PatchTest, ChangesEnemy24AloneWhateverItHeld) {
  const RomTables before = sampleTables();
  RomTables tables = sampleTables();
  applyFixedPatch(tables);
  for (std::size_t b = 0; b < kBlockCount; ++b) {
    const Bytes& was = before.blocks[b].bytes;
    const Bytes& is = tables.blocks[b].bytes;
    for (std::size_t i = 0; i < is.size(); ++i) {
      const bool patched =
          b == kEnemies && i >= kPatchedEnemyInBlock && i < kPatchedEnemyInBlock + kPatch.size();
      if (!patched) {
        EXPECT_EQ(is[i], was[i]) << kBlockMap[b].name << " byte " << i;
      }
    }
  }
  // The five fields sit at bytes 0, 1, 2, 6 and 7 of the record, so eight patched bytes from its
  // start reach them all.
  const EnemyStatRecord e = enemyStatRecord(tables, 24);
  EXPECT_EQ(e.hp, 210);
  EXPECT_EQ(e.str, 110);
  EXPECT_EQ(e.def, 70);
  EXPECT_EQ(e.xp, 255);
  EXPECT_EQ(e.gp, 255);
  EXPECT_NE(enemyStatRecord(before, 24).hp, 210);  // the sample held something else
}

}  // namespace
}  // namespace pellucor::test
