// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Synthetic images, for the sample image and the tests: no game data, only patterns that make a
// misplaced or missing byte show.
#ifndef PELLUCOR_TOOLS_IMAGE_BUILDER_H_
#define PELLUCOR_TOOLS_IMAGE_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rom/rom_tables.h"

namespace pellucor::sample {

// The length of the game's image: a 16-byte header and five 16 KiB banks.
inline constexpr std::size_t kGameImageSize = 81936;

using Bytes = std::vector<std::uint8_t>;

// A 16-byte iNES header: the signature, then bytes 4 to 9 as given, the rest zero.
Bytes inesHeader(std::uint8_t prg, std::uint8_t chr, std::uint8_t flags6, std::uint8_t flags7 = 0,
                 std::uint8_t byte8 = 0, std::uint8_t byte9 = 0);

// The game's header: five 16 KiB banks of program, no character banks, mapper 1.
Bytes gameHeader();

// `size` bytes: the game's header, then bytes that depend on their offset.
Bytes patternImage(std::size_t size);

// Writes every block of `tables` into `image` at its offset; bytes past the image's end are
// dropped, so a short image holds the blocks only as far as it reaches.
void placeBlocks(const RomTables& tables, Bytes& image);

// Game data whose every code names a table entry and whose numbers differ from record to record.
RomTables sampleTables();

// sampleTables() placed in a patternImage of the game's length.
Bytes sampleImage();

// Writes `bytes` as the file `path`, replacing it; false when that failed.
bool writeFileBytes(const std::string& path, const Bytes& bytes);
// The bytes of the file `path`; empty when it cannot be read.
Bytes readFileBytes(const std::string& path);

}  // namespace pellucor::sample

#endif  // PELLUCOR_TOOLS_IMAGE_BUILDER_H_
