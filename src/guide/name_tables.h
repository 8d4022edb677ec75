// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The built-in names the guide shows in place of the numbers in the game data.
//
// Each table is a fixed number of fixed-width, zero-terminated text fields. None is read from
// the image and nothing changes them.
#ifndef PELLUCOR_GUIDE_NAME_TABLES_H_
#define PELLUCOR_GUIDE_NAME_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pellucor {

inline constexpr std::size_t kMapNameCount = 30, kMapNameWidth = 18;
inline constexpr std::size_t kItemNameCount = 24, kItemNameWidth = 29;
inline constexpr std::size_t kEnemyNameCount = 40, kEnemyNameWidth = 16;
inline constexpr std::size_t kZoneNameCount = 20, kZoneNameWidth = 22;
inline constexpr std::size_t kPlaceNameCount = 14, kPlaceNameWidth = 19;

extern const char MapNames[kMapNameCount][kMapNameWidth];        // by map index
extern const char ItemNames[kItemNameCount][kItemNameWidth];     // by item code
extern const char EnemyNames[kEnemyNameCount][kEnemyNameWidth];  // by enemy index
extern const char ZoneNames[kZoneNameCount][kZoneNameWidth];     // by zone record
extern const char OverworldPlaceNames[kPlaceNameCount][kPlaceNameWidth];

// The entries whose texts are the tool's own stand-ins for a code that names nothing of the game's:
// map 0 ("ZERO") and items 0 and 1 ("0x00", "0x01"). The gold texts are the tool's words for real
// contents, so every item from kFirstNamedItem on is a name.
inline constexpr int kFirstNamedMap = 1;
inline constexpr int kFirstNamedItem = 2;

// Entry k: the overworld place that place k is paired with. The built-in pairing is the identity.
extern const std::int32_t OverworldSwapTable[kPlaceNameCount];

// "0x" and the two upper-case hex digits of the low byte of `code`: "0x00" to "0xFF". The text
// lives as long as the program.
std::string_view hexCodeName(int code);

// The text of entry `index` of `table`: the characters before its terminator. For an index that
// names no entry (negative, or not below N), hexCodeName(index), so a record byte 0xC8 read as
// -56 shows as "0xC8". The text lives as long as the program.
template <std::size_t N, std::size_t W>
std::string_view nameAt(const char (&table)[N][W], int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < N) {
    const std::string_view field(table[static_cast<std::size_t>(index)], W);
    return field.substr(0, field.find('\0'));
  }
  return hexCodeName(index);
}

}  // namespace pellucor

#endif  // PELLUCOR_GUIDE_NAME_TABLES_H_
