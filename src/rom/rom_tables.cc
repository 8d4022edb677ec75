// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/rom_tables.h"

#include <algorithm>

namespace pellucor {

RomTables::RomTables() {
  for (std::size_t b = 0; b < kBlockCount; ++b) {
    blocks[b].layout = &kBlockMap[b];
    // Sizing here tells the load how much to read, and the zeros stand wherever an image falls
    // short.
    blocks[b].bytes.assign(kBlockMap[b].size(), 0);
  }
}

bool loadRomTables(const ImageReader& read, RomTables& tables) {
  for (RomBlock& block : tables.blocks) {
    // Only a negative count fails; a short one leaves the block's remaining zeros.
    if (read(block.layout->offset, block.bytes.data(), block.bytes.size()) < 0) return false;
  }
  return true;
}

void loadRomTables(const std::uint8_t* image, std::size_t size, RomTables& tables) {
  (void)loadRomTables(
      [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> long long {
        // Tested first, as `size - from` would wrap around otherwise. With size 100, offset 90 and
        // count 16, 10 bytes are copied.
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
  // Record 24 of 16 bytes starts at 384, so bytes 384 to 391 of the block change.
  std::copy(kPatchedEnemyBytes.begin(), kPatchedEnemyBytes.end(),
            enemies.bytes.begin() +
                static_cast<std::ptrdiff_t>(kPatchedEnemy * enemies.layout->record_size));
}

}  // namespace pellucor
