// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "run/seed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>

#include "run/output_names.h"

namespace pellucor::test {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct SeedCase {
  std::string text;
  std::int32_t seed;
  const char* output_name;
};

TEST(DeriveSeedTest, SeedTextGivesSeedAndOutputName) {
  const std::string nines(11, '9');
  const SeedCase cases[] = {
      {"123", 123, "Kestrova_123.nes"},
      {"-7", -7, "Kestrova_-7.nes"},
      {"+5", 5, "Kestrova_5.nes"},
      {"12abc", 12, "Kestrova_12.nes"},
      {" 42", 42, "Kestrova_42.nes"},
      {"abc", 294, "Kestrova_294.nes"},
      {"0", 48, "Kestrova_48.nes"},
      {"00", 96, "Kestrova_96.nes"},
      {"-0", 93, "Kestrova_93.nes"},
      {"0x10", 265, "Kestrova_265.nes"},
      {"", 0, "Kestrova_0.nes"},
      {"\xFF", -1, "Kestrova_-1.nes"},
      {nines, kMax, "Kestrova_2147483647.nes"},
      {"-" + nines, kMin, "Kestrova_-2147483648.nes"},
      // Every white space byte is skipped, and only one sign is taken.
      {" \t\n\v\f\r-42", -42, "Kestrova_-42.nes"},
      {"+-5", 141, "Kestrova_141.nes"},
      // The edges of the range, and just past them.
      {"2147483647", kMax, "Kestrova_2147483647.nes"},
      {"2147483648", kMax, "Kestrova_2147483647.nes"},
      {"-2147483648", kMin, "Kestrova_-2147483648.nes"},
      {"-2147483649", kMin, "Kestrova_-2147483648.nes"},
      // Ten times the smallest value: clamped, not wrapped at 32 bits.
      {"-21474836470", kMin, "Kestrova_-2147483648.nes"},
      // However many digits, no overflow: the value saturates.
      {std::string(400, '9'), kMax, "Kestrova_2147483647.nes"},
      {"-" + std::string(400, '9') + "x", kMin, "Kestrova_-2147483648.nes"},
      {"0000000000000000000000000000017", 17, "Kestrova_17.nes"},
      // Bytes from 0x80 count as negative in the sum.
      {"\x80\x80", -256, "Kestrova_-256.nes"},
  };
  for (const SeedCase& c : cases) {
    SCOPED_TRACE("seed text \"" + c.text + "\"");
    EXPECT_EQ(deriveSeed(c.text), c.seed);
    EXPECT_EQ(buildOutputName(deriveSeed(c.text)), c.output_name);
  }
}

// The text is the view's bytes and no more: what follows it in memory is not read.
TEST(DeriveSeedTest, SeedTextEndsWhereItsViewEnds) {
  const std::string_view digits = "12345";
  EXPECT_EQ(deriveSeed(digits.substr(0, 2)), 12);
}

TEST(DeriveSeedTest, ByteSumKeepsLow32BitsOfAWideSum) {
  // 20 million bytes of 0x7F sum to 2,540,000,000: past the signed 32-bit range.
  const std::string text(20'000'000, '\x7F');  // NOLINT(bugprone-string-constructor): meant
  EXPECT_EQ(deriveSeed(text), static_cast<std::int32_t>(2'540'000'000LL - 4'294'967'296LL));
}

TEST(DeriveSeedTest, ClockSecondsGiveTheirLow32BitsAsSigned) {
  const struct {
    std::int64_t seconds;
    std::int32_t seed;
  } cases[] = {
      {0, 0},
      {1'700'000'000, 1'700'000'000},
      {2'147'483'647, kMax},
      {2'147'483'648, kMin},  // the first second past the signed 32-bit range
      {4'294'967'295, -1},
      {4'294'967'296, 0},
      {4'294'967'296 + 123, 123},
      {-1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(seedFromSeconds(c.seconds), c.seed) << c.seconds;
  }
}

TEST(OutputNameTest, GuideNameAppendsTxt) {
  EXPECT_EQ(buildOutputGuideName(buildOutputName(123)), "Kestrova_123.nes.txt");
  EXPECT_EQ(buildOutputGuideName(buildOutputName(kMin)), "Kestrova_-2147483648.nes.txt");
}

}  // namespace
}  // namespace pellucor::test
