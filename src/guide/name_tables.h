// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The built-in names the guide shows in place of the numbers in the game data.
//
// Each table is a fixed number of fixed-width, zero-terminated text fields, with each field's
// length worked out when the program is compiled. None is read from the image and nothing
// changes them.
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

// `N` texts of at most `W` - 1 characters, each with its terminator, and their lengths.
template <std::size_t N, std::size_t W>
struct NameTable {
  char text[N][W];
  std::uint8_t length[N];
};

// The table of `texts`, for a constant: the lengths cost nothing when the program runs.
template <std::size_t N, std::size_t W>
constexpr NameTable<N, W> withLengths(const char (&texts)[N][W]) {
  static_assert(W <= 256, "a length must fit in a byte");
  NameTable<N, W> table{};
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t n = 0;
    while (n < W && texts[i][n] != '\0') ++n;
    for (std::size_t c = 0; c < W; ++c) table.text[i][c] = texts[i][c];
    table.length[i] = static_cast<std::uint8_t>(n);
  }
  return table;
}

extern const NameTable<kMapNameCount, kMapNameWidth> MapNames;        // by map index
extern const NameTable<kItemNameCount, kItemNameWidth> ItemNames;     // by item code
extern const NameTable<kEnemyNameCount, kEnemyNameWidth> EnemyNames;  // by enemy index
extern const NameTable<kZoneNameCount, kZoneNameWidth> ZoneNames;     // by zone record
extern const NameTable<kPlaceNameCount, kPlaceNameWidth> OverworldPlaceNames;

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
std::string_view nameAt(const NameTable<N, W>& table, int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < N) {
    const auto i = static_cast<std::size_t>(index);
    return {table.text[i], table.length[i]};
  }
  return hexCodeName(index);
}

}  // namespace pellucor

#endif  // PELLUCOR_GUIDE_NAME_TABLES_H_
