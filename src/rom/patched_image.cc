// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/patched_image.h"

#include <algorithm>

namespace pellucor {

std::vector<std::uint8_t> patchedImage(const std::uint8_t* image, std::size_t size,
                                       const RomTables& tables) {
  std::vector<std::uint8_t> copy(patchedImageSize(size));
  std::copy(image, image + size, copy.begin());
  patchInPlace(copy.data(), size, tables);
  return copy;
}

std::size_t patchedImageSize(std::size_t size) {
  return std::max(size, static_cast<std::size_t>(kGameDataEnd));
}

std::size_t patchedPrefixSize(std::size_t size) {
  return std::min(size, static_cast<std::size_t>(kGameDataEnd));
}

void patchInPlace(std::uint8_t* buffer, std::size_t size, const RomTables& tables) {
  // Past a short image's end the copy holds zeros, where no block lies.
  std::fill(buffer + size, buffer + patchedImageSize(size), std::uint8_t{0});
  writeBlocksBack(tables, [buffer](std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), buffer + static_cast<std::size_t>(offset));
    return true;
  });
}

}  // namespace pellucor
