// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The patched copy of an image, in memory: the image byte for byte with every block of the
// tables written over it at its offset, in block map order. A block beyond the image's end grows
// the copy, with zeros between the image's end and the block.
#ifndef PELLUCOR_ROM_PATCHED_IMAGE_H_
#define PELLUCOR_ROM_PATCHED_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rom/rom_tables.h"

namespace pellucor {

// Hands each block of `tables` to `write_at(offset, bytes)` in block map order, until one
// returns false. False then, true when every block was taken.
template <typename WriteAt>
bool writeBlocksBack(const RomTables& tables, WriteAt write_at) {
  for (const RomBlock& block : tables.blocks) {
    if (!write_at(block.layout->offset, block.bytes)) return false;
  }
  return true;
}

// The content of the patched copy, in memory: the `size` bytes at `image` patched.
std::vector<std::uint8_t> patchedImage(const std::uint8_t* image, std::size_t size,
                                       const RomTables& tables);

// The length of the patched copy of an image of `size` bytes.
std::size_t patchedImageSize(std::size_t size);

// How many of an image's first bytes patchInPlace may change, for an image of `size` bytes: it
// leaves the rest as they are.
std::size_t patchedPrefixSize(std::size_t size);

// Makes the patched copy where the image lies, without a second buffer: `buffer` holds the
// image's `size` bytes and has room for patchedImageSize(size), and then holds the copy.
void patchInPlace(std::uint8_t* buffer, std::size_t size, const RomTables& tables);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_PATCHED_IMAGE_H_
