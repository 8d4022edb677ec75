// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/ines_header.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "test_image.h"

namespace pellucor::test {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

// The game's header with byte `at` set to `value`, or without its last byte when `at` is past it.
Bytes gameHeaderWith(std::size_t at, std::uint8_t value) {
  Bytes bytes = gameHeader();
  if (at < bytes.size()) {
    bytes[at] = value;
  } else {
    bytes.pop_back();
  }
  return bytes;
}

// `bytes` with `values` written over them from byte `at` on.
Bytes withBytes(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
  for (const std::uint8_t value : values) bytes.at(at++) = value;
  return bytes;
}

struct HeaderCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  bool present;
  bool nes2;
  int mapper;
  std::uint64_t prg, chr;
  Mirroring mirroring;
  bool battery, trainer;
  bool junk = false;
};

std::ostream& operator<<(std::ostream& os, const HeaderCase& c) { return os << c.name; }

class InesHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(InesHeaderTest, ReadsWhatTheHeaderSays) {
  const HeaderCase& c = GetParam();
  const InesHeader h = readInesHeader(c.bytes.data(), c.bytes.size());
  EXPECT_EQ(h.present, c.present);
  if (!c.present) return;
  EXPECT_EQ(h.nes2, c.nes2);
  EXPECT_EQ(h.mapper, c.mapper);
  EXPECT_EQ(h.prg_rom_bytes, c.prg);
  EXPECT_EQ(h.chr_rom_bytes, c.chr);
  EXPECT_EQ(h.mirroring, c.mirroring);
  EXPECT_EQ(h.battery, c.battery);
  EXPECT_EQ(h.trainer, c.trainer);
  EXPECT_EQ(h.junk, c.junk);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, InesHeaderTest,
    ::testing::Values(
        HeaderCase{"the sample's", inesHeader(5, 0, 0x10, 0), true, false, 1, 80 * kKiB, 0,
                   Mirroring::kHorizontal, false, false},
        // Bytes 8 and 9 mean nothing to an iNES header.
        HeaderCase{"every flag of byte 6", inesHeader(2, 1, 0x47, 0x10, 0xFF, 0xFF), true, false,
                   0x14, 32 * kKiB, 8 * kKiB, Mirroring::kVertical, true, true},
        HeaderCase{"four screens, whatever bit 0 says", inesHeader(1, 1, 0x09, 0), true, false, 0,
                   16 * kKiB, 8 * kKiB, Mirroring::kFourScreen, false, false},
        HeaderCase{"the largest iNES mapper and sizes", inesHeader(255, 255, 0xF0, 0xF0), true,
                   false, 255, kKiB * 16 * 255, kKiB * 8 * 255, Mirroring::kHorizontal, false,
                   false},
        HeaderCase{"NES 2.0", inesHeader(2, 3, 0x12, 0x58, 0x13, 0x21), true, true, 0x351,
                   kKiB * 16 * (0x100 + 2), kKiB * 8 * (0x200 + 3), Mirroring::kHorizontal, true,
                   false},
        // Exponent 10 and multiplier 3; exponent 63 and multiplier 7, far past 64 bits.
        HeaderCase{"NES 2.0 sizes by exponent", inesHeader(41, 0xFF, 0x01, 0x08, 0, 0xFF), true,
                   true, 0, 3 * kKiB, kMost, Mirroring::kVertical, false, false},
        HeaderCase{"NES 2.0, exponent 63 and multiplier 1", inesHeader(0xFC, 0, 0, 0x08, 0, 0x0F),
                   true, true, 0, std::uint64_t{1} << 63, 0, Mirroring::kHorizontal, false, false},
        // The console bits 0 and 1 of byte 7 (a VS System game, another console) beside the
        // NES 2.0 mark, which bits 2 and 3 alone make.
        HeaderCase{"NES 2.0 of a VS System game", inesHeader(1, 1, 0, 0x09), true, true, 0,
                   16 * kKiB, 8 * kKiB, Mirroring::kHorizontal, false, false},
        HeaderCase{"NES 2.0 of another console", inesHeader(1, 1, 0, 0x0B), true, true, 0,
                   16 * kKiB, 8 * kKiB, Mirroring::kHorizontal, false, false},
        // Bits 2 and 3 of byte 7 both set are not the NES 2.0 mark.
        HeaderCase{"byte 7 ending in 1 1", inesHeader(1, 0, 0, 0x0C, 0x0F, 0x0F), true, false, 0,
                   16 * kKiB, 0, Mirroring::kHorizontal, false, false},
        // An old dumping tool's name in bytes 7 to 15: byte 7 ('D') gives no mapper bits.
        HeaderCase{"DiskDude! in bytes 7 to 15",
                   withBytes(inesHeader(2, 1, 0x41, 0), 7,
                             {'D', 'i', 's', 'k', 'D', 'u', 'd', 'e', '!'}),
                   true, false, 4, 32 * kKiB, 8 * kKiB, Mirroring::kVertical, false, false, true},
        // Any one of bytes 12 to 15 set is junk.
        HeaderCase{"iNES with only byte 12 set", withBytes(inesHeader(1, 1, 0x20, 0xA0), 12, {1}),
                   true, false, 2, 16 * kKiB, 8 * kKiB, Mirroring::kHorizontal, false, false, true},
        HeaderCase{"iNES with only byte 13 set", withBytes(inesHeader(1, 1, 0x20, 0xA0), 13, {1}),
                   true, false, 2, 16 * kKiB, 8 * kKiB, Mirroring::kHorizontal, false, false, true},
        HeaderCase{"iNES with only byte 14 set", withBytes(inesHeader(1, 1, 0x20, 0xA0), 14, {1}),
                   true, false, 2, 16 * kKiB, 8 * kKiB, Mirroring::kHorizontal, false, false, true},
        HeaderCase{"iNES with only byte 15 set", withBytes(inesHeader(1, 1, 0x20, 0xA0), 15, {1}),
                   true, false, 2, 16 * kKiB, 8 * kKiB, Mirroring::kHorizontal, false, false, true},
        // NES 2.0 gives bytes 12 to 15 meanings of their own: nothing there is junk.
        HeaderCase{"NES 2.0 with bytes 12 to 15 set",
                   withBytes(inesHeader(1, 1, 0x20, 0xA8), 12, {0xFF, 0, 0, 1}), true, true, 0xA2,
                   16 * kKiB, 8 * kKiB, Mirroring::kHorizontal, false, false, false},
        HeaderCase{"no signature", gameHeaderWith(3, 0x1B), false, false, 0, 0, 0,
                   Mirroring::kHorizontal, false, false},
        HeaderCase{"a header cut short", gameHeaderWith(16, 0), false, false, 0, 0, 0,
                   Mirroring::kHorizontal, false, false},
        HeaderCase{"nothing", {}, false, false, 0, 0, 0, Mirroring::kHorizontal, false, false}));

TEST(InesHeaderTest, MirroringNames) {
  EXPECT_STREQ(mirroringName(Mirroring::kHorizontal), "horizontal");
  EXPECT_STREQ(mirroringName(Mirroring::kVertical), "vertical");
  EXPECT_STREQ(mirroringName(Mirroring::kFourScreen), "four-screen");
}

}  // namespace
}  // namespace pellucor::test
