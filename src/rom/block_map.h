// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Where the six blocks of game data lie in an image file, and how each divides into records.
//
// This table is the one description of the layout: the load, the write-back into the patched
// copy and the guide all read it. Its order is the order in which blocks are read and written
// back; it is deliberately not the order of the offsets.
#ifndef PELLUCOR_ROM_BLOCK_MAP_H_
#define PELLUCOR_ROM_BLOCK_MAP_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace pellucor {

struct BlockSpec {
  const char* name;
  std::uint64_t offset;      // absolute: counted from the first byte of the file, header included
  std::size_t record_size;   // bytes per record
  std::size_t record_count;  // records in the block

  constexpr std::size_t size() const { return record_size * record_count; }
  constexpr std::uint64_t end() const { return offset + size(); }
};

// Positions in kBlockMap (and in RomTables::blocks).
enum BlockIndex : std::uint8_t {
  kEnemyZones = 0,
  kTreasures,
  kCarriedA,
  kCarriedB,
  kEnemies,
  kCarriedC,
  kBlockCount
};

inline constexpr std::array<BlockSpec, kBlockCount> kBlockMap = {{
    {"enemy zones", 0xF55F, 5, 20},
    {"treasures", 0x5DDD, 4, 31},
    {"carried block A", 0xF3D8, 3, 50},
    {"carried block B", 0xF46E, 3, 50},
    {"enemies", 0x5E5B, 16, 40},
    {"carried block C", 0x199C, 2, 5},
}};

// The enemy record that the fixed patch rewrites, and its first eight bytes afterwards
// (STR, DEF, HP, three uninterpreted bytes, XP, GP).
inline constexpr std::size_t kPatchedEnemy = 24;
inline constexpr std::array<std::uint8_t, 8> kPatchedEnemyBytes = {0x6E, 0x46, 0xD2, 0x20,
                                                                   0xFF, 0x00, 0xFF, 0xFF};

// The length an image needs to hold every block of game data whole.
inline constexpr std::uint64_t kGameDataEnd = [] {
  std::uint64_t end = 0;
  for (const BlockSpec& block : kBlockMap) {
    if (block.end() > end) end = block.end();
  }
  return end;
}();

}  // namespace pellucor

#endif  // PELLUCOR_ROM_BLOCK_MAP_H_
