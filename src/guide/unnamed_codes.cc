// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "guide/unnamed_codes.h"

#include "guide/name_tables.h"

namespace pellucor {

namespace {

// Accepts codes from `first` up to but not including `count`; a negative code fails the first test
// before the cast.
bool names(int code, int first, std::size_t count) {
  return code >= first && static_cast<std::size_t>(code) < count;
}

}  // namespace

bool UnnamedCodes::mostNameNothing() const {
  // Doubling the count avoids a rounded half: exactly half is not yet most.
  return 2 * static_cast<std::size_t>(treasure) > kTreasureCodeCount ||
         2 * static_cast<std::size_t>(zone) > kZoneCodeCount;
}

UnnamedCodes countUnnamedCodes(const RomTables& tables) {
  UnnamedCodes count;
  for (std::size_t t = 0; t < kTreasureCount; ++t) {
    const TreasureRecord treasure = treasureRecord(tables, t);
    // Map and item are tested separately, so one treasure can add two.
    if (!names(treasure.map_index, kFirstNamedMap, kMapNameCount)) ++count.treasure;
    if (!names(treasure.item_code, kFirstNamedItem, kItemNameCount)) ++count.treasure;
  }
  for (std::size_t z = 0; z < kZoneCount; ++z) {
    for (const int enemy : zoneRecord(tables, z).enemies) {
      // Enemy 0 is a real name, so the range starts there.
      if (!names(enemy, 0, kEnemyNameCount)) ++count.zone;
    }
  }
  return count;
}

}  // namespace pellucor
