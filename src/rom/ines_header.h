// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What an image's iNES header says of the cartridge, as read: the tool never acts on it, the page
// shows it to the player.
#ifndef PELLUCOR_ROM_INES_HEADER_H_
#define PELLUCOR_ROM_INES_HEADER_H_

#include <cstddef>
#include <cstdint>

namespace pellucor {

inline constexpr std::size_t kInesHeaderSize = 16;

enum class Mirroring : std::uint8_t { kHorizontal, kVertical, kFourScreen };

struct InesHeader {
  bool present = false;  // the image begins with the signature and holds the whole header
  bool nes2 = false;     // the NES 2.0 form: bits 2 and 3 of byte 7 are 0 and 1
  int mapper = 0;        // 0 to 255; to 4095 in the NES 2.0 form
  // Sizes in bytes, the largest value where a NES 2.0 size would not fit. CHR ROM 0: CHR RAM.
  std::uint64_t prg_rom_bytes = 0;
  std::uint64_t chr_rom_bytes = 0;
  Mirroring mirroring = Mirroring::kHorizontal;
  bool battery = false;  // battery-backed RAM, kept while the console is off
  bool trainer = false;  // 512 bytes between the header and PRG ROM
  // Bytes 12 to 15 of a header not in the NES 2.0 form are not all zero: old dumping tools wrote
  // their name into bytes 7 to 15 ("DiskDude!"), so the mapper is read from byte 6 alone.
  bool junk = false;
};

// Reads the header of the image whose first `size` bytes are at `image` (`size` may be the whole
// image or more than its header). Not present when there is no signature or fewer than 16 bytes.
InesHeader readInesHeader(const std::uint8_t* image, std::size_t size);

// The text of `m` for the page: "horizontal", "vertical" or "four-screen".
const char* mirroringName(Mirroring m);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_INES_HEADER_H_
