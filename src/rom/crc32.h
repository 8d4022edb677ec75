// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// CRC-32 as zip, gzip and PNG compute it (reflected polynomial 0xEDB88320), the checksum that
// dump lists give for NES images.
#ifndef PELLUCOR_ROM_CRC32_H_
#define PELLUCOR_ROM_CRC32_H_

#include <cstddef>
#include <cstdint>

namespace pellucor {

// The CRC-32 of the bytes that gave `crc` followed by the `size` bytes at `data`; start with 0.
std::uint32_t crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// The CRC-32 of A followed by B, from the CRC-32 of A, that of B and B's length.
std::uint32_t crc32Combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t size_b);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_CRC32_H_
