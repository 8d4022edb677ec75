// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The six blocks of game data in memory, the records the guide reads out of them, the load from
// an image and the one fixed change a run makes.
#ifndef PELLUCOR_ROM_ROM_TABLES_H_
#define PELLUCOR_ROM_ROM_TABLES_H_

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "rom/block_map.h"

namespace pellucor {

// One block: where it lies (from the block map) and its bytes in file order.
struct RomBlock {
  const BlockSpec* layout;
  std::vector<std::uint8_t> bytes;  // layout->size() bytes
};

// All six blocks, in block map order. A new instance is sized from the map and all zero.
struct RomTables {
  RomTables();
  std::array<RomBlock, kBlockCount> blocks;
};

// Where a treasure lies and what it holds. Every field is one byte read as signed.
struct TreasureRecord {
  int map_index;
  int x;
  int y;
  int item_code;
};

// The enemies of one enemy zone record, one byte each.
inline constexpr std::size_t kZoneWidth = kBlockMap[kEnemyZones].record_size;

// The five enemies of one enemy zone, by enemy index; each byte read as signed.
struct ZoneRecord {
  std::array<int, kZoneWidth> enemies;
};

// The bytes of an enemy record that hold its statistics.
inline constexpr std::size_t kEnemyStrByte = 0, kEnemyDefByte = 1, kEnemyHpByte = 2,
                             kEnemyXpByte = 6, kEnemyGpByte = 7;

// The interpreted statistics of one 16-byte enemy record; each byte read as unsigned.
struct EnemyStatRecord {
  int str;
  int def;
  int hp;
  int xp;
  int gp;
};

inline constexpr std::size_t kTreasureCount = kBlockMap[kTreasures].record_count;
inline constexpr std::size_t kZoneCount = kBlockMap[kEnemyZones].record_count;
inline constexpr std::size_t kEnemyCount = kBlockMap[kEnemies].record_count;

// A byte read as a two's-complement value, -128 to 127.
constexpr int signedByte(std::uint8_t b) { return b < 0x80 ? int{b} : int{b} - 0x100; }

// The first byte of record `record` of `block`, which must be below the block's record count.
inline const std::uint8_t* recordBytes(const RomTables& tables, BlockIndex block,
                                       std::size_t record) {
  assert(record < kBlockMap[block].record_count);
  return tables.blocks[block].bytes.data() + record * kBlockMap[block].record_size;
}

// Record access. The index must be below the block's record count. Inline, as the guides read
// every record and a call apiece costs more than the reading.
inline TreasureRecord treasureRecord(const RomTables& tables, std::size_t t) {
  const std::uint8_t* r = recordBytes(tables, kTreasures, t);
  return {signedByte(r[0]), signedByte(r[1]), signedByte(r[2]), signedByte(r[3])};
}
inline ZoneRecord zoneRecord(const RomTables& tables, std::size_t z) {
  const std::uint8_t* r = recordBytes(tables, kEnemyZones, z);
  ZoneRecord zone{};
  for (std::size_t e = 0; e < kZoneWidth; ++e) zone.enemies[e] = signedByte(r[e]);
  return zone;
}
inline EnemyStatRecord enemyStatRecord(const RomTables& tables, std::size_t n) {
  const std::uint8_t* r = recordBytes(tables, kEnemies, n);
  return {r[kEnemyStrByte], r[kEnemyDefByte], r[kEnemyHpByte], r[kEnemyXpByte], r[kEnemyGpByte]};
}


// Where the load takes an image's bytes from: `read(offset, into, size)` stores up to `size`
// bytes of the image, from `offset` on, at `into`, and returns how many it stored (fewer than
// `size` only where the image ends), or -1 when a read failed.
using ImageReader =
    std::function<long long(std::uint64_t offset, std::uint8_t* into, std::size_t size)>;

// Fills the blocks of `tables` (all zero) from an image, block by block in block map order. A
// block the image reaches only in part keeps what it holds and stays zero beyond its end; a
// block past its end stays zero. Nothing about the image is validated. False when a read
// failed; `tables` is then unspecified.
bool loadRomTables(const ImageReader& read, RomTables& tables);

// The same from the `size` bytes at `image`, the file from its first byte.
void loadRomTables(const std::uint8_t* image, std::size_t size, RomTables& tables);

// Overwrites bytes 0 to 7 of enemy record 24 with the built-in values, whatever they held.
// Touches nothing else.
void applyFixedPatch(RomTables& tables);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_ROM_TABLES_H_
