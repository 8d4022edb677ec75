// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What the run can tell, from an image's first bytes and its length, about whether it is the
// game's image. The tool never refuses an image for it: the entries only warn.
#ifndef PELLUCOR_ROM_IMAGE_CHECK_H_
#define PELLUCOR_ROM_IMAGE_CHECK_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "rom/block_map.h"

namespace pellucor {

// The four bytes an iNES image begins with: "NES" and an MS-DOS end of file.
inline constexpr std::array<std::uint8_t, 4> kInesSignature = {0x4E, 0x45, 0x53, 0x1A};

struct ImageCheck {
  std::uint64_t size = 0;        // its length as read: exact below kGameDataEnd
  bool has_signature = false;    // it begins with kInesSignature
  bool holds_game_data = false;  // size reaches kGameDataEnd; otherwise the guides show zeros

  bool empty() const { return size == 0; }
  // Nothing to warn about.
  bool looksLikeTheGame() const { return has_signature && holds_game_data; }
};

// Checks an image of `size` bytes whose first `head_size` bytes are at `head` (`head_size` may
// be more or fewer than the signature's length; fewer than that never has the signature).
ImageCheck checkImage(const std::uint8_t* head, std::size_t head_size, std::uint64_t size);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_IMAGE_CHECK_H_
