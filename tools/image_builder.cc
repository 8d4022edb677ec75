// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "image_builder.h"

#include <fstream>
#include <iterator>

namespace pellucor::sample {

// Builds made-up ROM images in memory and moves whole files to and from disk. A full sample starts
// as the header followed by offset-dependent filler; table blocks are then written over that
// filler, so the order matters: the pattern pass assigns each byte and would erase blocks placed
// earlier. Byte vectors are returned by value, and no state is kept between calls.
Bytes inesHeader(std::uint8_t prg, std::uint8_t chr, std::uint8_t flags6, std::uint8_t flags7,
                 std::uint8_t byte8, std::uint8_t byte9) {
  return {'N', 'E', 'S', 0x1A, prg, chr, flags6, flags7, byte8, byte9, 0, 0, 0, 0, 0, 0};
}

Bytes gameHeader() { return inesHeader(5, 0, 0x10); }

Bytes patternImage(std::size_t size) {
  const Bytes header = gameHeader();
  Bytes image(size);
  for (std::size_t i = 0; i < size; ++i) {
    // The i / 251 term stops the filler repeating every 256 bytes: offset 16 gives 48, offset 272
    // gives 49. A size under 16 cuts the header short.
    image[i] =
        i < header.size() ? header[i] : static_cast<std::uint8_t>((i * 131 + i / 251) & 0xFF);
  }
  return image;
}

void placeBlocks(const RomTables& tables, Bytes& image) {
  for (const RomBlock& block : tables.blocks) {
    for (std::size_t i = 0; i < block.bytes.size(); ++i) {
      const std::uint64_t at = block.layout->offset + i;
      if (at < image.size()) image[static_cast<std::size_t>(at)] = block.bytes[i];
    }
  }
}

RomTables sampleTables() {
  RomTables tables;
  // Keeps only the low eight bits, so 256 is stored as 0; the index is unchecked.
  auto put = [&](BlockIndex b, std::size_t record, std::size_t byte, int value) {
    tables.blocks[b].bytes[record * kBlockMap[b].record_size + byte] =
        static_cast<std::uint8_t>(value & 0xFF);
  };
  for (std::size_t t = 0; t < kTreasureCount; ++t) {
    const int i = static_cast<int>(t);
    put(kTreasures, t, 0, i % 29 + 1);
    put(kTreasures, t, 1, (i * 7) % 32);
    put(kTreasures, t, 2, (i * 11) % 32);
    put(kTreasures, t, 3, i % 22 + 2);
  }
  for (std::size_t z = 0; z < kZoneCount; ++z) {
    // Each zone starts two codes after the previous one, wrapping at 40.
    for (std::size_t e = 0; e < kZoneWidth; ++e)
      put(kEnemyZones, z, e, static_cast<int>((z * 2 + e) % 40));
  }
  for (std::size_t n = 0; n < kEnemyCount; ++n) {
    const int i = static_cast<int>(n);
    // Filler goes first so that the named stats below win wherever they share a byte.
    for (std::size_t b = 0; b < 16; ++b) put(kEnemies, n, b, i * 16 + static_cast<int>(b));
    put(kEnemies, n, kEnemyStrByte, 5 + i * 4);
    put(kEnemies, n, kEnemyDefByte, 3 + i * 5);
    put(kEnemies, n, kEnemyHpByte, 3 + i * 5);
    put(kEnemies, n, kEnemyXpByte, 1 + i * 3);
    put(kEnemies, n, kEnemyGpByte, 2 + i * 4);
  }
  for (BlockIndex b : {kCarriedA, kCarriedB, kCarriedC}) {
    std::vector<std::uint8_t>& bytes = tables.blocks[b].bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(0xA0 + static_cast<std::size_t>(b) * 7 + i);
  }
  return tables;
}

Bytes sampleImage() {
  Bytes image = patternImage(kGameImageSize);
  placeBlocks(sampleTables(), image);
  return image;
}

bool writeFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a late write failure still shows in the result.
  out.close();
  return static_cast<bool>(out);
}

Bytes readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pellucor::sample
