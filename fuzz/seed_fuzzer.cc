// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Any seed text without a zero byte (as a command line can carry): the seed against a reference
// worked out another way, and the shape of the output name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/output_names.h"
#include "run/seed.h"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    (void)std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

// The C library's own reading of a leading decimal number (this process keeps the "C" locale),
// clamped to 32 bits; where it is 0, the sum of the bytes as signed, reduced modulo 2^32.
std::int32_t referenceSeed(const std::string& text) {
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  if (number != 0) {
    if (number > INT32_MAX) return INT32_MAX;
    if (number < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(number);
  }
  __int128 sum = 0;
  for (const char c : text) sum += static_cast<signed char>(c);
  const __int128 modulus = static_cast<__int128>(1) << 32;
  __int128 low = sum % modulus;
  if (low < 0) low += modulus;
  if (low >= modulus / 2) low -= modulus;
  return static_cast<std::int32_t>(low);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (std::memchr(data, 0, size) != nullptr) return -1;  // no argument holds a zero byte
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::int32_t seed = pellucor::deriveSeed(text);
  require(seed == referenceSeed(text), "the seed equals the reference");

  const std::string name = pellucor::buildOutputName(seed);
  const std::string prefix = "Kestrova_", suffix = ".nes";
  require(name.size() > prefix.size() + suffix.size() &&
              name.compare(0, prefix.size(), prefix) == 0 &&
              name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0,
          "the name is Kestrova_<number>.nes");
  const std::string number =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  require(number.size() <= 11, "the number has at most 11 characters");
  const std::size_t digits_at = number[0] == '-' ? 1 : 0;
  require(digits_at < number.size() &&
              number.find_first_not_of("0123456789", digits_at) == std::string::npos,
          "the number is decimal");
  require(std::to_string(static_cast<long long>(seed)) == number, "the number is the seed");
  return 0;
}
