// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/rom_tables.h"

#include <algorithm>
#include <cassert>

namespace pellucor {

RomTables::RomTables() {
  for (std::size_t b = 0; b < kBlockCount; ++b) {
    blocks[b].layout = &kBlockMap[b];
    blocks[b].bytes.assign(kBlockMap[b].size(), 0);
  }
}

namespace {

const std::uint8_t* recordBytes(const RomTables& tables, BlockIndex block, std::size_t record) {
  const RomBlock& rom_block = tables.blocks[block];
  assert(record < rom_block.layout->record_count);
  return rom_block.bytes.data() + record * rom_block.layout->record_size;
}

}  // namespace

TreasureRecord treasureRecord(const RomTables& tables, std::size_t t) {
  const std::uint8_t* r = recordBytes(tables, kTreasures, t);
  return {signedByte(r[0]), signedByte(r[1]), signedByte(r[2]), signedByte(r[3])};
}

ZoneRecord zoneRecord(const RomTables& tables, std::size_t z) {
  const std::uint8_t* r = recordBytes(tables, kEnemyZones, z);
  ZoneRecord zone{};
  for (std::size_t e = 0; e < kZoneWidth; ++e) zone.enemies[e] = signedByte(r[e]);
  return zone;
}

EnemyStatRecord enemyStatRecord(const RomTables& tables, std::size_t n) {
  const std::uint8_t* r = recordBytes(tables, kEnemies, n);
  return {r[kEnemyStrByte], r[kEnemyDefByte], r[kEnemyHpByte], r[kEnemyXpByte], r[kEnemyGpByte]};
}

bool loadRomTables(const ImageReader& read, RomTables& tables) {
  for (RomBlock& block : tables.blocks) {
    if (read(block.layout->offset, block.bytes.data(), block.bytes.size()) < 0) return false;
  }
  return true;
}

void loadRomTables(const std::uint8_t* image, std::size_t size, RomTables& tables) {
  (void)loadRomTables(
      [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> long long {
        if (offset >= size) return 0;
        const auto from = static_cast<std::size_t>(offset);
        count = std::min(count, size - from);
        std::copy(image + from, image + from + count, into);
        return static_cast<long long>(count);
      },
      tables);
}

void applyFixedPatch(RomTables& tables) {
  RomBlock& enemies = tables.blocks[kEnemies];
  std::copy(kPatchedEnemyBytes.begin(), kPatchedEnemyBytes.end(),
            enemies.bytes.begin() +
                static_cast<std::ptrdiff_t>(kPatchedEnemy * enemies.layout->record_size));
}

}  // namespace pellucor
