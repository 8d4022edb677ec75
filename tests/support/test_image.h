// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What the tests know of images: the synthetic images of tools/image_builder.h, where the data
// lies and what the patch writes, and the load through a file.
#ifndef PELLUCOR_TESTS_SUPPORT_TEST_IMAGE_H_
#define PELLUCOR_TESTS_SUPPORT_TEST_IMAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "image_builder.h"
#include "rom/rom_tables.h"

namespace pellucor::test {

using sample::Bytes;
using sample::gameHeader;
using sample::inesHeader;
using sample::kGameImageSize;
using sample::patternImage;
using sample::placeBlocks;
using sample::readFileBytes;
using sample::sampleImage;
using sample::sampleTables;
using sample::writeFileBytes;

// Offsets in an image file, written out rather than taken from the block map, so that a wrong
// entry there fails the tests.
// Where the image keeps its blocks, written out rather than taken from the block map.
inline constexpr std::size_t kZonesAt = 62815;      // enemy zone record 0
inline constexpr std::size_t kTreasuresAt = 24029;  // treasure record 0
inline constexpr std::size_t kCarriedAAt = 62424;
inline constexpr std::size_t kCarriedBAt = 62574;
inline constexpr std::size_t kCarriedCAt = 6556;
inline constexpr std::size_t kEnemiesAt = 24155;       // enemy record 0
inline constexpr std::size_t kPatchedEnemyAt = 24539;  // enemy record 24, the one the patch sets
inline constexpr std::size_t kDataEnd = 62915;         // the end of the enemy zones, the last block
// Where the patched enemy's record begins within the enemies block.
inline constexpr std::size_t kPatchedEnemyInBlock = kPatchedEnemyAt - kEnemiesAt;

// What the patch writes at kPatchedEnemyAt: STR 110, DEF 70, HP 210, three bytes, XP 255, GP 255.
inline constexpr std::array<std::uint8_t, 8> kPatch = {0x6E, 0x46, 0xD2, 0x20,
                                                       0xFF, 0x00, 0xFF, 0xFF};

// `image` with kPatch written over it at kPatchedEnemyAt; as far as `image` reaches.
Bytes withPatch(Bytes image);

// Loads `image` into `tables` (all zero) through a temporary file, as the tool loads an image
// file. False when the temporary file could not be made or the load failed.
bool loadFromBytes(const Bytes& image, RomTables& tables);

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_TEST_IMAGE_H_
