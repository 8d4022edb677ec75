// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "guide/unnamed_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <ostream>

#include "rom/rom_tables.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

// The sample image (every code names an entry) with `change` applied to it.
Bytes sampleWith(const std::function<void(Bytes&)>& change) {
  Bytes image = sampleImage();
  change(image);
  return image;
}

void setMap(Bytes& image, std::size_t treasure, std::uint8_t code) {
  image[kTreasuresAt + 4 * treasure] = code;
}
void setItem(Bytes& image, std::size_t treasure, std::uint8_t code) {
  image[kTreasuresAt + 4 * treasure + 3] = code;
}

// The sample's game data in an image whose every other byte is 0xFF, a code that names nothing.
Bytes dataInFiller() {
  Bytes image(kGameImageSize, 0xFF);
  const Bytes header = gameHeader();
  std::copy(header.begin(), header.end(), image.begin());
  placeBlocks(sampleTables(), image);
  return image;
}

struct CountCase {
  const char* name;
  Bytes image;
  int treasure;
  int zone;
  bool most_name_nothing;
};

std::ostream& operator<<(std::ostream& os, const CountCase& c) { return os << c.name; }

class UnnamedCodesTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(UnnamedCodesTest, CountsTheCodesThatNameNothing) {
  const CountCase& c = GetParam();
  RomTables tables;
  loadRomTables(c.image.data(), c.image.size(), tables);
  const UnnamedCodes count = countUnnamedCodes(tables);
  EXPECT_EQ(count.treasure, c.treasure);
  EXPECT_EQ(count.zone, c.zone);
  EXPECT_EQ(count.mostNameNothing(), c.most_name_nothing);
}

INSTANTIATE_TEST_SUITE_P(
    Images, UnnamedCodesTest,
    ::testing::Values(
        // Codes from the first to the last entry of each table, gold texts among them.
        CountCase{"the sample image", sampleImage(), 0, 0, false},
        CountCase{"the sample's data amid other bytes", dataInFiller(), 0, 0, false},
        // Just past each table's end, negative, and the largest code.
        CountCase{"31 treasure codes name nothing", sampleWith([](Bytes& image) {
                    const std::uint8_t outside[] = {30, 0xFF, 0x80, 0x7F};
                    for (std::size_t t = 0; t < 31; ++t) setMap(image, t, outside[t % 4]);
                  }),
                  31, 0, false},
        CountCase{"32 treasure codes name nothing", sampleWith([](Bytes& image) {
                    for (std::size_t t = 0; t < 31; ++t) setMap(image, t, 30);
                    setItem(image, 30, 24);
                  }),
                  32, 0, true},
        CountCase{"50 zone codes name nothing", sampleWith([](Bytes& image) {
                    const std::uint8_t outside[] = {40, 0xFF, 0x80, 0x7F};
                    for (std::size_t i = 0; i < 50; ++i) image[kZonesAt + 2 * i] = outside[i % 4];
                  }),
                  0, 50, false},
        CountCase{"51 zone codes name nothing", sampleWith([](Bytes& image) {
                    for (std::size_t i = 0; i < 51; ++i) image[kZonesAt + i] = 40;
                  }),
                  0, 51, true},
        // The tool's stand-ins for no entry: 11 on map 0, 11 on item 0, 10 on item 1.
        CountCase{"map 0 and items 0 and 1", sampleWith([](Bytes& image) {
                    for (std::size_t t = 0; t < 11; ++t) setMap(image, t, 0);
                    for (std::size_t t = 11; t < 22; ++t) setItem(image, t, 0);
                    for (std::size_t t = 22; t < 31; ++t) setItem(image, t, 1);
                    setItem(image, 0, 1);
                  }),
                  32, 0, true},
        // Zeros are map 0 and item 0, but enemy 0 is the game's first enemy.
        CountCase{"an image of zeros", Bytes(kGameImageSize, 0), 62, 0, true},
        CountCase{"a 512-byte trainer before good data",
                  [] {
                    const Bytes good = dataInFiller();
                    Bytes image(good.begin(), good.begin() + 16);
                    image[6] |= 0x04;  // the header's trainer flag
                    image.insert(image.end(), 512, 0x00);
                    image.insert(image.end(), good.begin() + 16, good.end());
                    return image;
                  }(),
                  62, 100, true},
        // Ten treasures whole, then the eleventh's map and x: its item and every later code are
        // zeros, and so are the zones.
        CountCase{"an image that ends inside the treasure block",
                  [] {
                    Bytes image = sampleImage();
                    image.resize(kTreasuresAt + std::size_t{4} * 10 + 2);
                    return image;
                  }(),
                  41, 0, true}));

TEST(UnnamedCodesTest, TheGuidesReadCodesOfTreasuresAndZones) {
  EXPECT_EQ(kTreasureCodeCount, 62u);
  EXPECT_EQ(kZoneCodeCount, 100u);
}

}  // namespace
}  // namespace pellucor::test
