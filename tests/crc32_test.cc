// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pellucor::test {
namespace {

std::uint32_t crcOf(const std::string& text, std::uint32_t crc = 0) {
  return crc32(crc, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Published check values of CRC-32 (the one of zip and PNG).
TEST(Crc32Test, PublishedCheckValues) {
  EXPECT_EQ(crcOf(""), 0x00000000u);
  EXPECT_EQ(crcOf("a"), 0xE8B7BE43u);
  EXPECT_EQ(crcOf("abc"), 0x352441C2u);
  EXPECT_EQ(crcOf("123456789"), 0xCBF43926u);
  EXPECT_EQ(crcOf("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
  EXPECT_EQ(crcOf(std::string(32, '\0')), 0x190A55ADu);
  EXPECT_EQ(crcOf(std::string(32, '\xFF')), 0xFF6CAB0Bu);
}

// Taken in pieces, or put together from the pieces' own checksums, the result is the whole's:
// the page hashes a large image in steps, and the image without its header once.
TEST(Crc32Test, PiecesAndCombinationsGiveTheWhole) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>((i * 37 + i / 7) & 0xFF);
  const std::uint32_t whole = crcOf(text);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string a = text.substr(0, cut), b = text.substr(cut);
    EXPECT_EQ(crcOf(b, crcOf(a)), whole);
    EXPECT_EQ(crc32Combine(crcOf(a), crcOf(b), b.size()), whole);
  }
  // A long second part, whose length has many bits.
  const std::string zeros(1000003, '\0');
  EXPECT_EQ(crc32Combine(crcOf("123"), crcOf(zeros), zeros.size()), crcOf(zeros, crcOf("123")));
}

}  // namespace
}  // namespace pellucor::test
