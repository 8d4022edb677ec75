// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Patches in the BPS format ("BPS1"), which emulators and handhelds apply to an image each time
// the game starts. A BPS patch carries the CRC-32 of the image it was made from, so a patcher
// refuses it on any other image.
#ifndef PELLUCOR_PATCH_BPS_H_
#define PELLUCOR_PATCH_BPS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "patch/split_bytes.h"

namespace pellucor {

inline constexpr std::string_view kBpsExtension = ".bps";

// The BPS patch that turns `source` into `target`, for any two byte strings: SourceRead where
// the target holds the source's byte at the same offset, TargetCopy from the byte before for a
// run of one byte, TargetRead for the rest, then the CRC-32s of source, target and patch.
std::vector<std::uint8_t> bpsPatch(const SplitBytes& source, const SplitBytes& target);

}  // namespace pellucor

#endif  // PELLUCOR_PATCH_BPS_H_
