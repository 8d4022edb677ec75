// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "patch/split_bytes.h"

#include <algorithm>
#include <cstring>

#include "rom/crc32.h"

namespace pellucor {

std::uint32_t crc32Of(const SplitBytes& bytes) {
  return crc32(crc32(0, bytes.head.data, bytes.head.size), bytes.tail.data, bytes.tail.size);
}

std::size_t sameBytesFrom(const SplitBytes& a, const SplitBytes& b, std::size_t at) {
  const std::size_t end = std::min(a.size(), b.size());
  if (at >= end) return 0;
  // An image is mostly the same in both: compared a piece at a time with memcmp, which is far
  // quicker than byte by byte, and byte by byte only within the piece that differs.
  constexpr std::size_t kPiece = 4096;
  std::size_t i = at;
  while (i < end) {
    const ByteRun x = a.from(i);
    const ByteRun y = b.from(i);
    const std::size_t n = std::min({x.size, y.size, end - i, kPiece});
    if (std::memcmp(x.data, y.data, n) == 0) {
      i += n;
      continue;
    }
    std::size_t k = 0;
    while (x.data[k] == y.data[k]) ++k;
    return i + k - at;
  }
  return end - at;
}

}  // namespace pellucor
