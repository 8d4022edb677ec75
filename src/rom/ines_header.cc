// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/ines_header.h"

#include <algorithm>
#include <limits>

#include "rom/image_check.h"

namespace pellucor {

namespace {

// A ROM size of NES 2.0: `lsb` and the four bits `msb` count units of `unit` bytes, unless `msb`
// is 0xF: then `lsb` is an exponent (bits 2 to 7) and a multiplier (bits 0 and 1, times 2 plus 1).
std::uint64_t nes2RomSize(unsigned lsb, unsigned msb, std::uint64_t unit) {
  if (msb != 0xF) return ((std::uint64_t{msb} << 8) | lsb) * unit;
  const unsigned exponent = lsb >> 2;
  const std::uint64_t multiplier = 2 * (lsb & 3u) + 1;
  if (multiplier > (std::numeric_limits<std::uint64_t>::max() >> exponent)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return multiplier << exponent;
}

}  // namespace

InesHeader readInesHeader(const std::uint8_t* image, std::size_t size) {
  InesHeader header;
  if (size < kInesHeaderSize ||
      !std::equal(kInesSignature.begin(), kInesSignature.end(), image)) {
    return header;
  }
  header.present = true;
  const unsigned prg = image[4], chr = image[5], flags6 = image[6], flags7 = image[7];
  header.nes2 = (flags7 & 0x0Cu) == 0x08u;
  header.junk = !header.nes2 && (image[12] | image[13] | image[14] | image[15]) != 0;
  header.mapper = static_cast<int>(flags6 >> 4);
  if (!header.junk) header.mapper |= static_cast<int>(flags7 & 0xF0u);
  if (header.nes2) {
    header.mapper |= static_cast<int>((image[8] & 0x0Fu) << 8);
    header.prg_rom_bytes = nes2RomSize(prg, image[9] & 0x0Fu, 16384);
    header.chr_rom_bytes = nes2RomSize(chr, image[9] >> 4, 8192);
  } else {
    header.prg_rom_bytes = std::uint64_t{prg} * 16384;
    header.chr_rom_bytes = std::uint64_t{chr} * 8192;
  }
  header.mirroring = (flags6 & 0x08u) != 0   ? Mirroring::kFourScreen
                     : (flags6 & 0x01u) != 0 ? Mirroring::kVertical
                                             : Mirroring::kHorizontal;
  header.battery = (flags6 & 0x02u) != 0;
  header.trainer = (flags6 & 0x04u) != 0;
  return header;
}

const char* mirroringName(Mirroring m) {
  switch (m) {
    case Mirroring::kVertical:
      return "vertical";
    case Mirroring::kFourScreen:
      return "four-screen";
    case Mirroring::kHorizontal:
      break;
  }
  return "horizontal";
}

}  // namespace pellucor
