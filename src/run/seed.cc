// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "run/seed.h"

#include <limits>

namespace pellucor {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t low32AsSigned(std::int64_t value) {
  // Unsigned conversion is modular; the signed reading is then spelled out, not left to casts.
  const auto low = static_cast<std::uint32_t>(value);
  return low <= static_cast<std::uint32_t>(kInt32Max)
             ? static_cast<std::int32_t>(low)
             : static_cast<std::int32_t>(static_cast<std::int64_t>(low) - (std::int64_t{1} << 32));
}

bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int32_t seedFromSeconds(std::int64_t seconds) { return low32AsSigned(seconds); }

std::int32_t deriveSeed(std::string_view seed_text) {
  std::size_t i = 0;
  while (i < seed_text.size() && isSpace(static_cast<unsigned char>(seed_text[i]))) ++i;
  bool negative = false;
  if (i < seed_text.size() && (seed_text[i] == '+' || seed_text[i] == '-')) {
    negative = seed_text[i] == '-';
    ++i;
  }
  // The magnitude stops growing once it is past either end of the range, so any number of
  // digits is taken without overflow.
  std::int64_t magnitude = 0;
  for (; i < seed_text.size() && seed_text[i] >= '0' && seed_text[i] <= '9'; ++i) {
    if (magnitude <= kInt32Max) magnitude = magnitude * 10 + (seed_text[i] - '0');
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value != 0) {
    if (value > kInt32Max) return static_cast<std::int32_t>(kInt32Max);
    if (value < kInt32Min) return static_cast<std::int32_t>(kInt32Min);
    return static_cast<std::int32_t>(value);
  }

  std::int64_t sum = 0;
  for (const char c : seed_text) {
    const auto byte = static_cast<unsigned char>(c);
    sum += byte < 0x80 ? byte : byte - 0x100;
  }
  return low32AsSigned(sum);
}

}  // namespace pellucor
