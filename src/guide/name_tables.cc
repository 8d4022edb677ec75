// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "guide/name_tables.h"

namespace pellucor {

namespace {

// An initializer longer than its field does not compile, so every text keeps its terminator.
constexpr char kMapNameTexts[kMapNameCount][kMapNameWidth] = {
    "ZERO",               // 0
    "Overworld",          // 1
    "Charlock Castle",    // 2
    "Hauksness Ruins",    // 3
    "Tantegel Castle",    // 4
    "Throne Room",        // 5
    "Charlock Throne",    // 6
    "Kol",                // 7
    "Brecconary",         // 8
    "Garinham",           // 9
    "Cantlin",            // 10
    "Rimuldar",           // 11
    "Tantegel Basement",  // 12
    "Northern Shrine",    // 13
    "Southern Shrine",    // 14
    "Charlock B1",        // 15
    "Charlock B2",        // 16
    "Charlock B3",        // 17
    "Charlock B4",        // 18
    "Charlock B5",        // 19
    "Charlock B6",        // 20
    "Swamp Cave",         // 21
    "Mountain Cave B1",   // 22
    "Mountain Cave B2",   // 23
    "Garin's Grave B1",   // 24
    "Garin's Grave B2",   // 25
    "Garin's Grave B3",   // 26
    "Garin's Grave B4",   // 27
    "Erdrick's Cave B1",  // 28
    "Erdrick's Cave B2",  // 29
};

// The row number is the item code, so inserting, removing or reordering a row renames every later
// code. A row left out at the end would still compile: its field is zero-filled, its length is 0,
// and nameAt returns an empty text instead of a hex code. The longest text, entry 14, takes 27
// characters and a terminator, 28 of the 29 bytes.
constexpr char kItemNameTexts[kItemNameCount][kItemNameWidth] = {
    "0x00",                         // 0
    "0x01",                         // 1
    "Herb",                         // 2
    "Magic Key",                    // 3
    "Torch",                        // 4
    "Fairy Water",                  // 5
    "Wings",                        // 6
    "Dragon's Scale",               // 7
    "Fairy Flute",                  // 8
    "Fighter's Ring",               // 9
    "Erdrick's Token",              // 10
    "Gwaelin's Love",               // 11
    "Cursed Belt",                  // 12
    "Silver Harp",                  // 13
    "5-20 gold OR Death Necklace",  // 14
    "Stones of Sunlight",           // 15
    "Staff of Rain",                // 16
    "Rainbow Drop",                 // 17
    "5-20 gold",                    // 18
    "6-13 gold",                    // 19
    "10-17 gold",                   // 20
    "500-756 gold",                 // 21
    "120 Gold",                     // 22
    "Erdrick's Tablet",             // 23
};

// Entry 0 is a real name here, unlike in the map and item tables, so countUnnamedCodes accepts
// enemy codes from 0 up. The longest texts, such as "Metal Scorpion", have 14 characters and fill
// 15 of the 16 bytes with the terminator.
constexpr char kEnemyNameTexts[kEnemyNameCount][kEnemyNameWidth] = {
    "Slime",           // 0
    "Red Slime",       // 1
    "Drakee",          // 2
    "Ghost",           // 3
    "Magician",        // 4
    "Magidrakee",      // 5
    "Scorpion",        // 6
    "Druin",           // 7
    "Poltergeist",     // 8
    "Droll",           // 9
    "Drakeema",        // 10
    "Skeleton",        // 11
    "Warlock",         // 12
    "Metal Scorpion",  // 13
    "Wolf",            // 14
    "Wraith",          // 15
    "Metal Slime",     // 16
    "Specter",         // 17
    "Wolflord",        // 18
    "Druinlord",       // 19
    "Drollmagi",       // 20
    "Wyvern",          // 21
    "Rogue Scorpion",  // 22
    "Wraith Knight",   // 23
    "Golem",           // 24
    "Goldman",         // 25
    "Knight",          // 26
    "Magiwyvern",      // 27
    "Demon Knight",    // 28
    "Werewolf",        // 29
    "Green Dragon",    // 30
    "Starwyvern",      // 31
    "Wizard",          // 32
    "Axe Knight",      // 33
    "Blue Dragon",     // 34
    "Stoneman",        // 35
    "Armored Knight",  // 36
    "Red Dragon",      // 37
    "Dragonlord",      // 38
    "Dragonlord 2",    // 39
};

// Texts repeat: records 4 and 5 are both "Kol Forest", 6 and 14 both "Swamp Cave". A name
// therefore does not identify its record; only the index does.
constexpr char kZoneNameTexts[kZoneNameCount][kZoneNameWidth] = {
    "Tantegel Plains",     // 0
    "Brecconary Plains",   // 1
    "Northern Plains",     // 2
    "Garinham",            // 3
    "Kol Forest",          // 4
    "Kol Forest",          // 5
    "Swamp Cave",          // 6
    "Rimuldar",            // 7
    "Eastern Peninsula",   // 8
    "Southeast Hills",     // 9
    "Hauksness Desert",    // 10
    "Cantlin Plains",      // 11
    "Charlock Coast",      // 12
    "Southern Mountains",  // 13
    "Swamp Cave",          // 14
    "Mountain Cave",       // 15
    "Garin's Grave",       // 16
    "Charlock Upper",      // 17
    "Charlock Lower",      // 18
    "Erdrick's Cave",      // 19
};

// Places have a numbering of their own, apart from the map indexes: "Garinham" is place 0 but map
// 9. The values in OverworldSwapTable are indexes into this table.
constexpr char kPlaceNameTexts[kPlaceNameCount][kPlaceNameWidth] = {
    "Garinham",          // 0
    "Northern Shrine",   // 1
    "Kol",               // 2
    "Brecconary",        // 3
    "Tantegel",          // 4
    "North Swamp Cave",  // 5
    "Charlock",          // 6
    "South Swamp Cave",  // 7
    "Mountain Cave",     // 8
    "Rimuldar",          // 9
    "Hauksness",         // 10
    "Cantlin",           // 11
    "Southern Shrine",   // 12
    "Erdrick's Cave",    // 13
};

}  // namespace

// A constexpr variable at namespace scope has internal linkage by default; the extern declaration
// in the header, seen first, is what lets other sources link to these tables.
constexpr NameTable<kMapNameCount, kMapNameWidth> MapNames = withLengths(kMapNameTexts);
// The stored length lets nameAt build its view without scanning for the terminator: entry 2,
// "Herb", has length 4.
constexpr NameTable<kItemNameCount, kItemNameWidth> ItemNames = withLengths(kItemNameTexts);
constexpr NameTable<kEnemyNameCount, kEnemyNameWidth> EnemyNames = withLengths(kEnemyNameTexts);
constexpr NameTable<kZoneNameCount, kZoneNameWidth> ZoneNames = withLengths(kZoneNameTexts);
constexpr NameTable<kPlaceNameCount, kPlaceNameWidth> OverworldPlaceNames =
    withLengths(kPlaceNameTexts);

namespace {

// The 256 code texts, each four characters and a terminator, made once at compile time.
struct HexCodeNames {
  // The row is the byte value itself, so a lookup is plain indexing.
  char text[256][5];
  // Before C++20 a constexpr constructor must initialize every member, hence the zeroing of `text`
  // ahead of the loop.
  constexpr HexCodeNames() : text() {
    constexpr char kHex[] = "0123456789ABCDEF";
    // The counter is wider than a byte because it has to reach 256 to end the loop.
    for (unsigned byte = 0; byte < 256; ++byte) {
      text[byte][0] = '0';
      text[byte][1] = 'x';
      // The high four bits pick the first digit and the low four the second: 0xC8 gives 12 and 8,
      // so 'C' and '8'.
      text[byte][2] = kHex[byte >> 4];
      text[byte][3] = kHex[byte & 0xFu];
      text[byte][4] = '\0';
    }
  }
};
// Static storage keeps the views that hexCodeName returns valid for the whole run.
constexpr HexCodeNames kHexCodeNames;

}  // namespace

// The conversion to unsigned wraps modulo a power of two, so the mask yields a row from 0 to 255
// for any int: -56 becomes 0xC8, row 200. Codes that differ by 256 share a text.
std::string_view hexCodeName(int code) {
  return {kHexCodeNames.text[static_cast<unsigned>(code) & 0xFFu], 4};
}

// An entry left out would become 0 and pair its place with "Garinham".
const std::int32_t OverworldSwapTable[kPlaceNameCount] = {0, 1, 2, 3,  4,  5,  6,
                                                          7, 8, 9, 10, 11, 12, 13};

}  // namespace pellucor
