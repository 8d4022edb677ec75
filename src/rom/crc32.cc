// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/crc32.h"

#include <iterator>

namespace pellucor {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Table k holds the CRC of a byte followed by k zero bytes, so that eight bytes are taken at
// once: eight lookups that do not wait on one another, rather than eight in a row. Made at the
// first use, which keeps its 8 KiB out of the page.
struct Crc32Tables {
  std::uint32_t table[8][256];
  Crc32Tables() : table() {
    // Every loop runs over the tables as declared, so that none can write past them.
    for (std::uint32_t n = 0; n < std::size(table[0]); ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? kPolynomial ^ (c >> 1) : c >> 1;
      table[0][n] = c;
    }
    for (std::uint32_t n = 0; n < std::size(table[0]); ++n) {
      for (std::size_t k = 1; k < std::size(table); ++k) {
        const std::uint32_t prev = table[k - 1][n];
        table[k][n] = (prev >> 8) ^ table[0][prev & 0xFFu];
      }
    }
  }
};
const Crc32Tables& tables() {
  static const Crc32Tables made;
  return made;
}

// a times b modulo the polynomial, both as reflected bit strings (x^0 in the top bit).
std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1u) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^(8 * bytes) modulo the polynomial: the factor that appending `bytes` zero bytes applies.
std::uint32_t shiftFactor(std::uint64_t bytes) {
  std::uint32_t factor = 0x80000000u;  // x^0
  std::uint32_t square = 0x00800000u;  // x^8, then x^16, x^32, ...
  for (; bytes != 0; bytes >>= 1) {
    if ((bytes & 1u) != 0) factor = multiplyModP(square, factor);
    square = multiplyModP(square, square);
  }
  return factor;
}

}  // namespace

std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  const auto& t = tables().table;
  std::uint32_t c = ~crc;
  for (; size >= 8; data += 8, size -= 8) {
    const std::uint32_t low = c ^ (std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                   std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
    c = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
        t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
  }
  for (; size > 0; ++data, --size) c = (c >> 8) ^ t[0][(c ^ *data) & 0xFFu];
  return ~c;
}

std::uint32_t crc32Combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t size_b) {
  return multiplyModP(shiftFactor(size_b), crc_a) ^ crc_b;
}

}  // namespace pellucor
