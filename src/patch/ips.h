// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Patches in the IPS format, the older one that most emulators and handhelds apply as well. An
// IPS patch holds no sizes and no checksums: "PATCH", records of bytes to write at offsets of
// three bytes, then "EOF".
#ifndef PELLUCOR_PATCH_IPS_H_
#define PELLUCOR_PATCH_IPS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "patch/split_bytes.h"

namespace pellucor {

inline constexpr std::string_view kIpsExtension = ".ips";

// A record's offset has three bytes: every byte the patch writes lies below this.
inline constexpr std::uint64_t kIpsOffsetLimit = std::uint64_t{1} << 24;
// A record at this offset would read as the end marker "EOF": none starts there.
inline constexpr std::uint64_t kIpsEndMarkerOffset = 0x454F46;

// Makes in `patch` the IPS patch that turns `source` into `target`: a record for each stretch
// of bytes that differ and for every byte past the source's end (so that nothing is left for a
// patcher to fill), a run record for a run of one byte. Its domain: the target is no shorter
// than the source, since IPS cannot shorten, and every byte that differs or lies past the
// source's end is under kIpsOffsetLimit. False, with `patch` empty, for a pair outside it.
bool ipsPatch(const SplitBytes& source, const SplitBytes& target, std::vector<std::uint8_t>& patch);

}  // namespace pellucor

#endif  // PELLUCOR_PATCH_IPS_H_
