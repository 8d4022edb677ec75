// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Patchers for BPS and IPS written from the formats' public descriptions, the way an emulator
// applies a patch, to check the encoders' patches by what they make rather than by their bytes.
// Shared by the unit tests and the image fuzzer.
#ifndef PELLUCOR_TESTS_SUPPORT_PATCH_DECODER_H_
#define PELLUCOR_TESTS_SUPPORT_PATCH_DECODER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace pellucor::test {

using PatchBytes = std::vector<std::uint8_t>;

// Applies the BPS patch to `source`: the target in `target` and true, or false and what was
// wrong in `why` (a malformed patch, an action that reaches outside source or target, a size or
// a CRC-32 that does not match, among them the source's).
bool applyBps(const PatchBytes& source, const PatchBytes& patch, PatchBytes& target,
              std::string& why);

// Applies the IPS patch to `source`: the target in `target` and true, or false and what was
// wrong in `why` (a malformed patch, bytes after "EOF", as a record at 0x454F46 leaves, or a gap
// past the source's end that no record writes, which patchers fill as they please).
bool applyIps(const PatchBytes& source, const PatchBytes& patch, PatchBytes& target,
              std::string& why);

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_PATCH_DECODER_H_
