// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The run's seed, from the seed text or the clock's seconds.
#ifndef PELLUCOR_RUN_SEED_H_
#define PELLUCOR_RUN_SEED_H_

#include <cstdint>
#include <string_view>

namespace pellucor {

// The seed for a whole count of seconds since 1970: its low 32 bits read as signed.
std::int32_t seedFromSeconds(std::int64_t seconds);

// The seed from the seed text: its leading decimal integer (after white space and one optional
// sign), clamped to the signed 32-bit range; where that is 0, the sum of the text's bytes read
// as signed, truncated to 32 bits. Any byte string is accepted.
std::int32_t deriveSeed(std::string_view seed_text);

}  // namespace pellucor

#endif  // PELLUCOR_RUN_SEED_H_
