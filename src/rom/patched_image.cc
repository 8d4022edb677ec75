// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/patched_image.h"

#include <algorithm>

namespace pellucor {

std::vector<std::uint8_t> patchedImage(const std::uint8_t* image, std::size_t size,
                                       const RomTables& tables) {
  std::vector<std::uint8_t> copy(image, image + size);
  writeBlocksBack(tables, [&copy](std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
    const auto at = static_cast<std::size_t>(offset);
    if (copy.size() < at + bytes.size()) copy.resize(at + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  });
  return copy;
}

}  // namespace pellucor
