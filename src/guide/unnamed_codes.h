// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Whether the game data as loaded looks like the game's: how many of the codes the guides read
// name nothing. The one rule that the tool and the page warn by.
#ifndef PELLUCOR_GUIDE_UNNAMED_CODES_H_
#define PELLUCOR_GUIDE_UNNAMED_CODES_H_

#include <cstddef>

#include "rom/rom_tables.h"

namespace pellucor {

// The codes the guides read by name: a map and an item code in each treasure, five enemy codes
// in each zone.
inline constexpr std::size_t kTreasureCodeCount = 2 * kTreasureCount;
inline constexpr std::size_t kZoneCodeCount = kZoneWidth * kZoneCount;

struct UnnamedCodes {
  int treasure = 0;  // of the kTreasureCodeCount treasure codes
  int zone = 0;      // of the kZoneCodeCount zone codes

  // More than half of the treasure codes or of the zone codes name nothing.
  bool mostNameNothing() const;
};

// Counts the codes in `tables` that name nothing: those outside their name table, and those on
// an entry that is the tool's stand-in for none (map 0, items 0 and 1).
UnnamedCodes countUnnamedCodes(const RomTables& tables);

}  // namespace pellucor

#endif  // PELLUCOR_GUIDE_UNNAMED_CODES_H_
