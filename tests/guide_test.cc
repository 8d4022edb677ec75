// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/guide_writer.h"
#include "guide/guide_change.h"
#include "guide/name_tables.h"
#include "rom/rom_tables.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

// Copies bytes over the start of one record, at offset record * record_size in block b. A list
// shorter than the record leaves the record's remaining bytes as they were, which the tests use to
// set only the leading bytes. Neither the index nor the length is checked: a list longer than the
// record would run on into the next one, and past the block's end for the last record.
void setRecord(RomTables& tables, BlockIndex b, std::size_t record,
               std::vector<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(),
            tables.blocks[b].bytes.begin() +
                static_cast<std::ptrdiff_t>(record * kBlockMap[b].record_size));
}

// guideText takes the line end as an argument. "\n" is what the raw string literals below contain
// and what lines() splits at, so expected and rendered text compare directly.
std::string render(const RomTables& tables) { return guideText(tables, "\n"); }

// Splits at "\n" and drops it. Empty lines between sections stay as empty strings, but the newline
// that ends the text adds no further element: a guide ending in "\n\n" yields one last empty line,
// not two. The line counts and indices in the tests rely on this.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Signed and unsigned readings, codes at both ends of each table and past them, negative codes,
// and zeros everywhere else.
TEST(GuideTest, SmallImageGivesTheWholeGuide) {
  RomTables tables;
  // A treasure record is map, X, Y, item. Here map 4 is Tantegel Castle, 0x0C and 0x22 are 12 and
  // 34, and item 0x16 = 22 is 120 Gold.
  setRecord(tables, kTreasures, 0, {0x04, 0x0C, 0x22, 0x16});
  // Coordinates are read as signed bytes: 0xC8 is 200 - 256 = -56.
  setRecord(tables, kTreasures, 1, {0x00, 0xC8, 0x05, 0x00});
  // The last named map (29) and the last named item (23), with the largest and smallest signed
  // coordinates, 127 and -128.
  setRecord(tables, kTreasures, 2, {29, 127, 0x80, 23});
  // One past the end of both name tables, so the codes themselves appear, as 0x1E and 0x18.
  setRecord(tables, kTreasures, 3, {30, 0, 0, 24});
  // Codes that are negative as signed bytes must still print as two hex digits, 0xFF and 0x80,
  // without sign extension.
  setRecord(tables, kTreasures, 4, {0xFF, 1, 2, 0x80});
  setRecord(tables, kTreasures, 5, {1, 3, 4, 14});
  setRecord(tables, kEnemyZones, 0, {0, 1, 2, 3, 4});
  // The last zone: both ends of the named range around 39, then 40 as the first code without a
  // name, then two negative codes.
  setRecord(tables, kEnemyZones, 19, {39, 38, 40, 0xFF, 0x80});
  // The record's order differs from the guide's columns: byte 0 is STR, 1 is DEF, 2 is HP, 6 is XP
  // and 7 is GP. This row therefore reads HP 9, STR 1, DEF 40, XP 0, GP 128. Unlike coordinates,
  // statistics are unsigned, so 128 does not turn negative.
  setRecord(tables, kEnemies, 0, {1, 40, 9, 0, 0, 0, 0, 128});
  setRecord(tables, kEnemies, 13, {0xC8, 7, 0xC8, 0, 0, 0, 99, 100});
  // Three digits in every column, the widest a byte can give, so the columns' alignment is tested
  // at its limit.
  setRecord(tables, kEnemies, 39, {255, 255, 255, 255, 255, 255, 255, 255});
  // Bytes the guide does not show change nothing in it.
  setRecord(tables, kEnemies, 5, {0, 0, 0, 9, 9, 9, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9});
  // Fills a whole block, where the line above only fills spare bytes within a shown record.
  std::fill(tables.blocks[kCarriedA].bytes.begin(), tables.blocks[kCarriedA].bytes.end(), 0x33);

  const std::string expected = R"(
TREASURES:
Tantegel Castle (12, 34) = 120 Gold
ZERO (-56, 5) = 0x00
Erdrick's Cave B2 (127, -128) = Erdrick's Tablet
0x1E (0, 0) = 0x18
0xFF (1, 2) = 0x80
Overworld (3, 4) = 5-20 gold OR Death Necklace
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00
ZERO (0, 0) = 0x00

OVERWORLD SWAPS:
[Garinham] -> Garinham
[Northern Shrine] -> Northern Shrine
[Kol] -> Kol
[Brecconary] -> Brecconary
[Tantegel] -> Tantegel
[North Swamp Cave] -> North Swamp Cave
[Charlock] -> Charlock
[South Swamp Cave] -> South Swamp Cave
[Mountain Cave] -> Mountain Cave
[Rimuldar] -> Rimuldar
[Hauksness] -> Hauksness
[Cantlin] -> Cantlin
[Southern Shrine] -> Southern Shrine
[Erdrick's Cave] -> Erdrick's Cave

ENEMY ZONES:
[Tantegel Plains] = Slime, Red Slime, Drakee, Ghost, Magician
[Brecconary Plains] = Slime, Slime, Slime, Slime, Slime
[Northern Plains] = Slime, Slime, Slime, Slime, Slime
[Garinham] = Slime, Slime, Slime, Slime, Slime
[Kol Forest] = Slime, Slime, Slime, Slime, Slime
[Kol Forest] = Slime, Slime, Slime, Slime, Slime
[Swamp Cave] = Slime, Slime, Slime, Slime, Slime
[Rimuldar] = Slime, Slime, Slime, Slime, Slime
[Eastern Peninsula] = Slime, Slime, Slime, Slime, Slime
[Southeast Hills] = Slime, Slime, Slime, Slime, Slime
[Hauksness Desert] = Slime, Slime, Slime, Slime, Slime
[Cantlin Plains] = Slime, Slime, Slime, Slime, Slime
[Charlock Coast] = Slime, Slime, Slime, Slime, Slime
[Southern Mountains] = Slime, Slime, Slime, Slime, Slime
[Swamp Cave] = Slime, Slime, Slime, Slime, Slime
[Mountain Cave] = Slime, Slime, Slime, Slime, Slime
[Garin's Grave] = Slime, Slime, Slime, Slime, Slime
[Charlock Upper] = Slime, Slime, Slime, Slime, Slime
[Charlock Lower] = Slime, Slime, Slime, Slime, Slime
[Erdrick's Cave] = Dragonlord 2, Dragonlord, 0x28, 0xFF, 0x80

ENEMY STATS:
            NAME:  HP STR DEF  XP  GP
           Slime:   9   1  40   0 128
       Red Slime:   0   0   0   0   0
          Drakee:   0   0   0   0   0
           Ghost:   0   0   0   0   0
        Magician:   0   0   0   0   0
      Magidrakee:   0   0   0   0   0
        Scorpion:   0   0   0   0   0
           Druin:   0   0   0   0   0
     Poltergeist:   0   0   0   0   0
           Droll:   0   0   0   0   0
        Drakeema:   0   0   0   0   0
        Skeleton:   0   0   0   0   0
         Warlock:   0   0   0   0   0
  Metal Scorpion: 200 200   7  99 100
            Wolf:   0   0   0   0   0
          Wraith:   0   0   0   0   0
     Metal Slime:   0   0   0   0   0
         Specter:   0   0   0   0   0
        Wolflord:   0   0   0   0   0
       Druinlord:   0   0   0   0   0
       Drollmagi:   0   0   0   0   0
          Wyvern:   0   0   0   0   0
  Rogue Scorpion:   0   0   0   0   0
   Wraith Knight:   0   0   0   0   0
           Golem:   0   0   0   0   0
         Goldman:   0   0   0   0   0
          Knight:   0   0   0   0   0
      Magiwyvern:   0   0   0   0   0
    Demon Knight:   0   0   0   0   0
        Werewolf:   0   0   0   0   0
    Green Dragon:   0   0   0   0   0
      Starwyvern:   0   0   0   0   0
          Wizard:   0   0   0   0   0
      Axe Knight:   0   0   0   0   0
     Blue Dragon:   0   0   0   0   0
        Stoneman:   0   0   0   0   0
  Armored Knight:   0   0   0   0   0
      Red Dragon:   0   0   0   0   0
      Dragonlord:   0   0   0   0   0
    Dragonlord 2: 255 255 255 255 255

)";
  // The literal opens with a line break so that its first heading starts at the margin; substr(1)
  // takes that one character off again.
  EXPECT_EQ(render(tables), expected.substr(1));
}

// Every entry of the map, item and enemy tables reached, each at its own index: a swapped, missing
// or misspelt entry shows. The text is written out here from the names themselves, not from the
// code under test.
TEST(GuideTest, EveryNameAtItsIndex) {
  RomTables tables;
  for (std::size_t t = 0; t < kTreasureCount; ++t) {
    const int i = static_cast<int>(t);
    // 31 treasures run through all 30 map codes and all 24 item codes, then wrap: treasure 30 is
    // map 0 and item 6. X goes from -15 to 15 and Y from 100 down to -110, both within a signed
    // byte. The mask stores the two's complement, so -110 becomes 146 (0x92) and has to be read
    // back as -110.
    setRecord(tables, kTreasures, t,
              {static_cast<std::uint8_t>(i % 30), static_cast<std::uint8_t>((i - 15) & 0xFF),
               static_cast<std::uint8_t>((100 - i * 7) & 0xFF), static_cast<std::uint8_t>(i % 24)});
  }
  for (std::size_t z = 0; z < kZoneCount; ++z) {
    // Zone z takes the five codes from z * 5 on, modulo 40. Eight zones cover all 40 enemies once,
    // and zone 8 starts again at Slime. Neighbouring slots hold different enemies, so an exchanged
    // pair would show.
    std::vector<std::uint8_t> enemies(kZoneWidth);
    for (std::size_t e = 0; e < enemies.size(); ++e)
      enemies[e] = static_cast<std::uint8_t>((z * 5 + e) % 40);
    setRecord(tables, kEnemyZones, z, enemies);
  }
  for (std::size_t n = 0; n < kEnemyCount; ++n) {
    // The largest value stored is 39 * 6 = 234, so the mask cuts nothing off here; it only makes
    // the narrowing explicit.
    const auto b = [](std::size_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
    // Each statistic has its own formula, so a column read from the wrong byte shows in most rows.
    // For enemy 2 the bytes give STR 6, DEF 10, HP 12, XP 253 and GP 5, printed as 12 6 10 253 5.
    setRecord(tables, kEnemies, n,
              {b(n * 3), b(n * 5), b(n * 6), 0, 0, 0, b(255 - n), b(n * 2 + 1)});
  }
  // This literal starts with its text right after the parenthesis, so nothing has to be cut from
  // its front.
  EXPECT_EQ(render(tables), R"(TREASURES:
ZERO (-15, 100) = 0x00
Overworld (-14, 93) = 0x01
Charlock Castle (-13, 86) = Herb
Hauksness Ruins (-12, 79) = Magic Key
Tantegel Castle (-11, 72) = Torch
Throne Room (-10, 65) = Fairy Water
Charlock Throne (-9, 58) = Wings
Kol (-8, 51) = Dragon's Scale
Brecconary (-7, 44) = Fairy Flute
Garinham (-6, 37) = Fighter's Ring
Cantlin (-5, 30) = Erdrick's Token
Rimuldar (-4, 23) = Gwaelin's Love
Tantegel Basement (-3, 16) = Cursed Belt
Northern Shrine (-2, 9) = Silver Harp
Southern Shrine (-1, 2) = 5-20 gold OR Death Necklace
Charlock B1 (0, -5) = Stones of Sunlight
Charlock B2 (1, -12) = Staff of Rain
Charlock B3 (2, -19) = Rainbow Drop
Charlock B4 (3, -26) = 5-20 gold
Charlock B5 (4, -33) = 6-13 gold
Charlock B6 (5, -40) = 10-17 gold
Swamp Cave (6, -47) = 500-756 gold
Mountain Cave B1 (7, -54) = 120 Gold
Mountain Cave B2 (8, -61) = Erdrick's Tablet
Garin's Grave B1 (9, -68) = 0x00
Garin's Grave B2 (10, -75) = 0x01
Garin's Grave B3 (11, -82) = Herb
Garin's Grave B4 (12, -89) = Magic Key
Erdrick's Cave B1 (13, -96) = Torch
Erdrick's Cave B2 (14, -103) = Fairy Water
ZERO (15, -110) = Wings

OVERWORLD SWAPS:
[Garinham] -> Garinham
[Northern Shrine] -> Northern Shrine
[Kol] -> Kol
[Brecconary] -> Brecconary
[Tantegel] -> Tantegel
[North Swamp Cave] -> North Swamp Cave
[Charlock] -> Charlock
[South Swamp Cave] -> South Swamp Cave
[Mountain Cave] -> Mountain Cave
[Rimuldar] -> Rimuldar
[Hauksness] -> Hauksness
[Cantlin] -> Cantlin
[Southern Shrine] -> Southern Shrine
[Erdrick's Cave] -> Erdrick's Cave

ENEMY ZONES:
[Tantegel Plains] = Slime, Red Slime, Drakee, Ghost, Magician
[Brecconary Plains] = Magidrakee, Scorpion, Druin, Poltergeist, Droll
[Northern Plains] = Drakeema, Skeleton, Warlock, Metal Scorpion, Wolf
[Garinham] = Wraith, Metal Slime, Specter, Wolflord, Druinlord
[Kol Forest] = Drollmagi, Wyvern, Rogue Scorpion, Wraith Knight, Golem
[Kol Forest] = Goldman, Knight, Magiwyvern, Demon Knight, Werewolf
[Swamp Cave] = Green Dragon, Starwyvern, Wizard, Axe Knight, Blue Dragon
[Rimuldar] = Stoneman, Armored Knight, Red Dragon, Dragonlord, Dragonlord 2
[Eastern Peninsula] = Slime, Red Slime, Drakee, Ghost, Magician
[Southeast Hills] = Magidrakee, Scorpion, Druin, Poltergeist, Droll
[Hauksness Desert] = Drakeema, Skeleton, Warlock, Metal Scorpion, Wolf
[Cantlin Plains] = Wraith, Metal Slime, Specter, Wolflord, Druinlord
[Charlock Coast] = Drollmagi, Wyvern, Rogue Scorpion, Wraith Knight, Golem
[Southern Mountains] = Goldman, Knight, Magiwyvern, Demon Knight, Werewolf
[Swamp Cave] = Green Dragon, Starwyvern, Wizard, Axe Knight, Blue Dragon
[Mountain Cave] = Stoneman, Armored Knight, Red Dragon, Dragonlord, Dragonlord 2
[Garin's Grave] = Slime, Red Slime, Drakee, Ghost, Magician
[Charlock Upper] = Magidrakee, Scorpion, Druin, Poltergeist, Droll
[Charlock Lower] = Drakeema, Skeleton, Warlock, Metal Scorpion, Wolf
[Erdrick's Cave] = Wraith, Metal Slime, Specter, Wolflord, Druinlord

ENEMY STATS:
            NAME:  HP STR DEF  XP  GP
           Slime:   0   0   0 255   1
       Red Slime:   6   3   5 254   3
          Drakee:  12   6  10 253   5
           Ghost:  18   9  15 252   7
        Magician:  24  12  20 251   9
      Magidrakee:  30  15  25 250  11
        Scorpion:  36  18  30 249  13
           Druin:  42  21  35 248  15
     Poltergeist:  48  24  40 247  17
           Droll:  54  27  45 246  19
        Drakeema:  60  30  50 245  21
        Skeleton:  66  33  55 244  23
         Warlock:  72  36  60 243  25
  Metal Scorpion:  78  39  65 242  27
            Wolf:  84  42  70 241  29
          Wraith:  90  45  75 240  31
     Metal Slime:  96  48  80 239  33
         Specter: 102  51  85 238  35
        Wolflord: 108  54  90 237  37
       Druinlord: 114  57  95 236  39
       Drollmagi: 120  60 100 235  41
          Wyvern: 126  63 105 234  43
  Rogue Scorpion: 132  66 110 233  45
   Wraith Knight: 138  69 115 232  47
           Golem: 144  72 120 231  49
         Goldman: 150  75 125 230  51
          Knight: 156  78 130 229  53
      Magiwyvern: 162  81 135 228  55
    Demon Knight: 168  84 140 227  57
        Werewolf: 174  87 145 226  59
    Green Dragon: 180  90 150 225  61
      Starwyvern: 186  93 155 224  63
          Wizard: 192  96 160 223  65
      Axe Knight: 198  99 165 222  67
     Blue Dragon: 204 102 170 221  69
        Stoneman: 210 105 175 220  71
  Armored Knight: 216 108 180 219  73
      Red Dragon: 222 111 185 218  75
      Dragonlord: 228 114 190 217  77
    Dragonlord 2: 234 117 195 216  79

)");
}

TEST(GuideTest, EmptyImageGuide) {
  const std::vector<std::string> got = lines(render(RomTables{}));
  // Treasures take 1 + 31 + 1 lines (heading, records, empty line), place pairs 1 + 14 + 1, zones
  // 1 + 20 + 1, and statistics 2 + 40 + 1 with their column header: 33 + 16 + 22 + 43 = 114. It is
  // an ASSERT because the fixed indices below would otherwise read past the end.
  ASSERT_EQ(got.size(), 114u);
  for (std::size_t i = 1; i <= 31; ++i) EXPECT_EQ(got[i], "ZERO (0, 0) = 0x00");
  EXPECT_EQ(got[49], "ENEMY ZONES:");
  // Zone lines are 50 to 69. Comparing from the closing bracket on leaves the zone's name out,
  // which the whole-guide tests cover.
  for (std::size_t i = 50; i < 70; ++i)
    EXPECT_EQ(got[i].substr(got[i].find(']')), "] = Slime, Slime, Slime, Slime, Slime");
  EXPECT_EQ(got[72], "            NAME:  HP STR DEF  XP  GP");
  EXPECT_EQ(got[112], "    Dragonlord 2:   0   0   0   0   0");
  // A name right-aligned in 16 characters, a colon and five columns of four make 16 + 1 + 20 = 37,
  // for the header line and all 40 enemies alike.
  for (std::size_t i = 72; i <= 112; ++i) EXPECT_EQ(got[i].size(), 37u) << got[i];
}

TEST(GuideTest, PatchChangesOnlyEnemy24sLine) {
  RomTables tables = sampleTables();
  // Must be rendered before the patch, which changes the tables in place.
  const std::vector<std::string> before = lines(render(tables));
  applyFixedPatch(tables);
  const std::vector<std::string> after = lines(render(tables));
  ASSERT_EQ(before.size(), 114u);
  ASSERT_EQ(after.size(), 114u);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i == 97) continue;  // 73 lines come before enemy 0's statistics line
    EXPECT_EQ(after[i], before[i]) << "line " << i;
  }
  EXPECT_EQ(after[97], "           Golem: 210 110  70 255 255");
  // Shows that the sample did not hold the patched values from the start; if it did, the
  // comparison of the other lines would prove nothing about the patch.
  EXPECT_NE(before[97], after[97]);
}

// The tables are the text's records: each row is the text's next line of a record, its cells in
// that line in order, on data with codes that name no entry as well as on sample data.
TEST(GuideTest, SectionsAreTheTextsRecords) {
  // Mixes named codes with 0xFF, 0x80 and 40, so that rows with hex in place of a name, and with
  // negative coordinates, are matched against the text too.
  RomTables odd;
  setRecord(odd, kTreasures, 0, {0x04, 0x0C, 0x22, 0x16});
  setRecord(odd, kTreasures, 1, {0xFF, 0xC8, 0x05, 0x80});
  setRecord(odd, kEnemyZones, 19, {39, 38, 40, 0xFF, 0x80});
  setRecord(odd, kEnemies, 13, {0xC8, 7, 0xC8, 0, 0, 0, 99, 100});
  for (const RomTables& tables : {odd, sampleTables()}) {
    const std::vector<GuideSection> sections = guideSections(tables);
    const std::vector<std::string> text = lines(guideText(tables, "\n"));
    ASSERT_EQ(sections.size(), 4u);
    // One position in the text for all sections. It only moves forward, so rows must follow the
    // text's order across sections as well as within one. Headings and empty lines are passed over
    // because no row equals them.
    std::size_t at = 0;
    std::size_t rows = 0;
    for (const GuideSection& section : sections) {
      EXPECT_FALSE(section.title.empty());
      for (const GuideRow& row : section.rows) {
        while (at < text.size() && text[at] != row.line) ++at;
        // Reaching the end means that the row's line does not occur after the previous row's.
        // Stopping here keeps one missing row from failing all later ones.
        ASSERT_LT(at, text.size()) << "not in the text, or out of order: " << row.line;
        EXPECT_EQ(row.cells.size(), section.columns.size()) << row.line;
        // Each cell is searched for from the end of the one before, so equal cells need separate
        // places: for "Metal Scorpion: 200 200", the second 200 cannot match the first.
        std::size_t from = 0;
        for (const std::string& cell : row.cells) {
          from = row.line.find(cell, from);
          ASSERT_NE(from, std::string::npos) << cell << " in " << row.line;
          from += cell.size();
        }
        ++rows;
        // Steps past the matched line, so that identical rows, such as the many "ZERO (0, 0) =
        // 0x00", each need a line of their own.
        ++at;
      }
    }
    // 114 lines less four headings, four empty lines and the statistics' header line.
    EXPECT_EQ(rows, 105u);
  }

  const std::vector<GuideSection> sections = guideSections(odd);
  // The titles, row names and column names the page shows, pinned as the name tables are.
  struct Header {
    std::string title, row_name;
    std::vector<std::string> columns;
  };
  // In the order of the sections, since the loop below pairs them by index. That there are four
  // was asserted above, and a failed ASSERT would have left the test.
  const std::vector<Header> headers = {
      {"Treasures", "treasure", {"Map", "X", "Y", "Item"}},
      {"Place pairs", "place pair", {"Place", "Paired with"}},
      {"Enemy zones", "enemy zone", {"Zone", "Enemy 1", "Enemy 2", "Enemy 3", "Enemy 4", "Enemy 5"}},
      {"Enemy statistics", "enemy", {"NAME", "HP", "STR", "DEF", "XP", "GP"}},
  };
  for (std::size_t i = 0; i < headers.size(); ++i) {
    EXPECT_EQ(sections[i].title, headers[i].title);
    EXPECT_EQ(sections[i].row_name, headers[i].row_name) << headers[i].title;
    EXPECT_EQ(sections[i].columns, headers[i].columns) << headers[i].title;
  }
  EXPECT_EQ(sections[0].rows[0].cells,
            (std::vector<std::string>{"Tantegel Castle", "12", "34", "120 Gold"}));
  // The same reading as in the text: coordinate 0xC8 is signed, -56, while map 0xFF and item 0x80
  // have no name and stay hex.
  EXPECT_EQ(sections[0].rows[1].cells, (std::vector<std::string>{"0xFF", "-56", "5", "0x80"}));
  EXPECT_EQ(sections[1].rows.size(), kPlaceNameCount);
  EXPECT_EQ(sections[2].rows[19].cells,
            (std::vector<std::string>{"Erdrick's Cave", "Dragonlord 2", "Dragonlord", "0x28",
                                      "0xFF", "0x80"}));
  EXPECT_EQ(sections[3].rows[13].cells,
            (std::vector<std::string>{"Metal Scorpion", "200", "200", "7", "99", "100"}));
  // The cells above hold bare numbers, while the line keeps the padding that aligns it in the
  // text: 7 is one character in its cell and four in the line.
  EXPECT_EQ(sections[3].rows[13].line, "  Metal Scorpion: 200 200   7  99 100");
}

// The changes as a player reads them, one text per changed row:
// "<section title> row <index> (<name>): <column> <old> -> <new>, ...".
std::vector<std::string> describe(const std::vector<GuideSection>& sections,
                                  const std::vector<std::vector<RowChange>>& changes) {
  std::vector<std::string> texts;
  // The outer list runs parallel to the sections, so index s finds the title; changes must not be
  // longer than sections. A section without changes adds no text.
  for (std::size_t s = 0; s < changes.size(); ++s) {
    for (const RowChange& change : changes[s]) {
      std::string text =
          sections[s].title + " row " + std::to_string(change.row) + " (" + change.name + "):";
      for (std::size_t c = 0; c < change.cells.size(); ++c) {
        const CellChange& cell = change.cells[c];
        // A space follows the colon before the first cell, a comma and a space come before each
        // later one.
        text += (c == 0 ? " " : ", ") + cell.column + " " + cell.old_text + " -> " + cell.new_text;
      }
      texts.push_back(text);
    }
  }
  return texts;
}

// The rows that differ between the guides before and after an edit of the tables, and in each
// only the cells that differ: for the patch on several images and for edits in other sections.
TEST(GuideChangeTest, RowsAndCellsThatDiffer) {
  // Loaded from an image that already carries the patch, so that applying it again has to give no
  // changes at all.
  RomTables patched_already;
  ASSERT_TRUE(loadFromBytes(withPatch(sampleImage()), patched_already));
  RomTables all_ff;
  for (RomBlock& block : all_ff.blocks) std::fill(block.bytes.begin(), block.bytes.end(), 0xFF);
  struct Case {
    const char* name;
    RomTables tables;
    // A plain function pointer, so an edit is either a named function such as applyFixedPatch or a
    // lambda that captures nothing.
    void (*edit)(RomTables&);
    std::vector<std::string> changes;
  };
  const Case cases[] = {
      {"the patch on the sample", sampleTables(), applyFixedPatch,
       {"Enemy statistics row 24 (Golem): HP 123 -> 210, STR 101 -> 110, DEF 123 -> 70, "
        "XP 73 -> 255, GP 98 -> 255"}},
      {"the patch where enemy 24 holds it already", patched_already, applyFixedPatch, {}},
      {"the patch on zeros", RomTables{}, applyFixedPatch,
       {"Enemy statistics row 24 (Golem): HP 0 -> 210, STR 0 -> 110, DEF 0 -> 70, XP 0 -> 255, "
        "GP 0 -> 255"}},
      // XP and GP hold the patch's values already, so only three cells change.
      {"the patch on 0xFF", all_ff, applyFixedPatch,
       {"Enemy statistics row 24 (Golem): HP 255 -> 210, STR 255 -> 110, DEF 255 -> 70"}},
      // Enemy 3's STR, DEF and HP as they were, then bytes 3 to 5, which no column shows.
      {"bytes the guide does not show", sampleTables(),
       [](RomTables& t) { setRecord(t, kEnemies, 3, {17, 18, 18, 0, 0, 0}); },
       {}},
      // Sample treasure 5 is {6, 3, 23, 7}, and zone 19 {38, 39, 0, 1, 2}.
      {"a treasure and a zone", sampleTables(),
       [](RomTables& t) {
         // Map 6 and X 3 are written again unchanged, so only Y and Item may be reported. Item 0
         // has no name and shows as 0x00.
         setRecord(t, kTreasures, 5, {6, 3, 24, 0});
         // Slots 1 and 4 change, from 38 to 3 and from 1 to 0x80; slots 2, 3 and 5 get the values
         // they had and must stay out of the result.
         setRecord(t, kEnemyZones, 19, {3, 39, 0, 0x80, 2});
       },
       {"Treasures row 5 (Charlock Throne): Y 23 -> 24, Item Dragon's Scale -> 0x00",
        "Enemy zones row 19 (Erdrick's Cave): Enemy 1 Dragonlord -> Ghost, "
        "Enemy 4 Red Slime -> 0x80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, as the case is const and the edit works in place. The sections for before have to be
    // taken ahead of the edit, or both sides would be equal.
    RomTables tables = c.tables;
    const std::vector<GuideSection> before = guideSections(tables);
    c.edit(tables);
    const std::vector<GuideSection> after = guideSections(tables);
    const std::vector<std::vector<RowChange>> changes = guideChanges(before, after);
    // One list per section is expected even where nothing changed, which also keeps describe()
    // within the sections it indexes.
    EXPECT_EQ(changes.size(), before.size());
    EXPECT_EQ(describe(after, changes), c.changes);
  }
}

TEST(NameTableTest, UnknownCodesShowAsHex) {
  EXPECT_EQ(nameAt(MapNames, 29), "Erdrick's Cave B2");
  EXPECT_EQ(nameAt(MapNames, 30), "0x1E");
  EXPECT_EQ(nameAt(ItemNames, 24), "0x18");
  EXPECT_EQ(nameAt(EnemyNames, 40), "0x28");
  // 127 is the largest code a signed byte holds; from the next bit pattern on, codes arrive as
  // negative numbers.
  EXPECT_EQ(nameAt(EnemyNames, 127), "0x7F");
  // A negative code shows its byte's bits: -56 + 256 = 200, which is 0xC8.
  EXPECT_EQ(nameAt(EnemyNames, -56), "0xC8");
  EXPECT_EQ(nameAt(ItemNames, -1), "0xFF");
  EXPECT_EQ(nameAt(MapNames, -128), "0x80");
}

// The texts hang together: one place, one name, wherever it appears.
TEST(NameTableTest, TextsOfOnePlaceAgree) {
  // The three lambdas turn each name into a std::string, so that suffixes and prefixes can be
  // joined on with + below.
  auto m = [](int i) { return std::string(nameAt(MapNames, i)); };
  auto z = [](int i) { return std::string(nameAt(ZoneNames, i)); };
  auto p = [](int i) { return std::string(nameAt(OverworldPlaceNames, i)); };
  // Two zones may share a name: 4 and 5 are both Kol Forest, 6 and 14 both Swamp Cave.
  EXPECT_EQ(z(4), z(5));
  EXPECT_EQ(z(6), z(14));
  EXPECT_EQ(m(7), p(2));
  EXPECT_EQ(m(8), p(3));
  EXPECT_EQ(m(9), z(3));
  EXPECT_EQ(m(9), p(0));
  EXPECT_EQ(m(10), p(11));
  EXPECT_EQ(m(11), z(7));
  EXPECT_EQ(m(11), p(9));
  EXPECT_EQ(m(13), p(1));
  EXPECT_EQ(m(14), p(12));
  EXPECT_EQ(m(21), z(6));
  EXPECT_EQ(z(15), p(8));
  EXPECT_EQ(z(19), p(13));
  // Where a map's name is longer than the place's, the difference is spelt out: Tantegel against
  // Tantegel Castle, Charlock against Charlock Castle.
  EXPECT_EQ(m(4), p(4) + " Castle");
  EXPECT_EQ(m(2), p(6) + " Castle");
  // Two overworld places lead to the one map name, Swamp Cave, told apart by North and South.
  EXPECT_EQ(p(5), "North " + m(21));
  EXPECT_EQ(p(7), "South " + m(21));
  // Maps 15 to 20 are Charlock B1 to B6. The loops below do the same for the caves and the grave,
  // whose floors are numbered from B1 after the zone's name.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m(15 + i), p(6) + " B" + std::to_string(i + 1));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(m(22 + i), z(15) + " B" + std::to_string(i + 1));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m(24 + i), z(16) + " B" + std::to_string(i + 1));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(m(28 + i), z(19) + " B" + std::to_string(i + 1));
  // rfind with position 0 can only match at the very start, so this tests for a prefix.
  EXPECT_EQ(nameAt(ItemNames, 14).rfind("5-20 gold OR ", 0), 0u);
  // The table maps each place to itself, which is why the guides above pair every place with its
  // own name whatever the image holds.
  for (std::size_t k = 0; k < kPlaceNameCount; ++k)
    EXPECT_EQ(OverworldSwapTable[k], static_cast<std::int32_t>(k));
}

}  // namespace
}  // namespace pellucor::test
