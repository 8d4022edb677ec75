// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/image_check.h"

#include <algorithm>

namespace pellucor {

ImageCheck checkImage(const std::uint8_t* head, std::size_t head_size, std::uint64_t size) {
  ImageCheck check;
  check.size = size;
  // Both lengths are tested first, so an image of three bytes fails before anything at `head` is
  // read.
  check.has_signature = head_size >= kInesSignature.size() && size >= kInesSignature.size() &&
                        std::equal(kInesSignature.begin(), kInesSignature.end(), head);
  // The enemy zones end last: 0xF55F + 5 * 20 makes 62915 bytes enough.
  check.holds_game_data = size >= kGameDataEnd;
  return check;
}

}  // namespace pellucor
