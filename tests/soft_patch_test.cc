// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "patch/bps.h"
#include "patch/ips.h"
#include "patch/patch_name.h"
#include "patch/split_bytes.h"
#include "patch_decoder.h"
#include "rom/patched_image.h"
#include "rom/rom_tables.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

// The tool's pair for `image`: the image and its patched copy.
Bytes patchedCopyOf(const Bytes& image) {
  RomTables tables;
  loadRomTables(image.data(), image.size(), tables);
  applyFixedPatch(tables);
  return patchedImage(image.data(), image.size(), tables);
}

// `patch`, applied to `source` by the test's own patcher `apply` (applyBps or applyIps), makes
// `target`.
void expectPatchMakes(decltype(&applyBps) apply, const Bytes& source, const Bytes& patch,
                      const Bytes& target) {
  Bytes made;
  std::string why;
  EXPECT_TRUE(apply(source, patch, made, why)) << why;
  EXPECT_TRUE(made == target);
}

// Both patches of the pair applied by the test's own patchers give `target`.
void expectBothPatchesMake(const Bytes& source, const Bytes& target, std::size_t* bps_size,
                           std::size_t* ips_size) {
  const Bytes bps = bpsPatch(wholeBytes(source), wholeBytes(target));
  Bytes ips;
  ASSERT_TRUE(ipsPatch(wholeBytes(source), wholeBytes(target), ips));
  Bytes made;
  std::string why;
  EXPECT_TRUE(applyBps(source, bps, made, why)) << "BPS: " << why;
  EXPECT_TRUE(made == target) << "the BPS patch makes another copy";
  EXPECT_TRUE(applyIps(source, ips, made, why)) << "IPS: " << why;
  EXPECT_TRUE(made == target) << "the IPS patch makes another copy";
  if (bps_size != nullptr) *bps_size = bps.size();
  if (ips_size != nullptr) *ips_size = ips.size();
}

struct ToolPairCase {
  const char* name;
  Bytes image;
  std::size_t most_bytes;  // for each patch
};

TEST(SoftPatchTest, TheToolsPairsGiveSmallPatchesThatMakeTheCopy) {
  const Bytes sample = sampleImage();
  const std::vector<ToolPairCase> cases = {
      // The fixed change of 8 bytes: tens of bytes.
      {"the sample image", sample, 64},
      {"an image that holds patterns only", patternImage(kGameImageSize), 64},
      // Short images grow to the end of the last block, zeros but for the patch.
      {"an image cut inside the patched enemy", Bytes(sample.begin(), sample.begin() + kPatchedEnemyAt + 3), 1024},
      {"an image cut just before the last block's end", Bytes(sample.begin(), sample.begin() + kDataEnd - 1), 1024},
      {"a header alone", patternImage(16), 1024},
      {"an empty file", {}, 1024},
  };
  for (const ToolPairCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes copy = patchedCopyOf(c.image);
    std::size_t bps_size = 0, ips_size = 0;
    expectBothPatchesMake(c.image, copy, &bps_size, &ips_size);
    EXPECT_LE(bps_size, c.most_bytes);
    EXPECT_LE(ips_size, c.most_bytes);
  }
}

TEST(SoftPatchTest, AnImageThatHoldsThePatchAlreadyGivesPatchesThatChangeNothing) {
  const Bytes image = withPatch(sampleImage());
  const Bytes copy = patchedCopyOf(image);
  ASSERT_TRUE(copy == image);
  expectBothPatchesMake(image, copy, nullptr, nullptr);
  Bytes ips;
  ASSERT_TRUE(ipsPatch(wholeBytes(image), wholeBytes(copy), ips));
  EXPECT_EQ(std::string(ips.begin(), ips.end()), "PATCHEOF");
  // The sizes, one SourceRead of the whole image and the three CRC-32s.
  EXPECT_LE(bpsPatch(wholeBytes(image), wholeBytes(copy)).size(), 4u + 3 + 3 + 1 + 3 + 12);
}

TEST(SoftPatchTest, TheBpsPatchIsRefusedOnAnotherImage) {
  const Bytes sample = sampleImage();
  const Bytes bps = bpsPatch(wholeBytes(sample), wholeBytes(patchedCopyOf(sample)));
  // The same length, one byte different, far from the change.
  Bytes other = sample;
  other[kGameImageSize - 1] ^= 1;
  Bytes made;
  std::string why;
  EXPECT_FALSE(applyBps(other, bps, made, why));
  EXPECT_EQ(why, "source CRC-32 differs: another image");
}

TEST(SoftPatchTest, ASourceHeldInTwoPiecesGivesTheSamePatches) {
  const Bytes image = sampleImage();
  const Bytes copy = patchedCopyOf(image);
  const Bytes bps = bpsPatch(wholeBytes(image), wholeBytes(copy));
  Bytes ips;
  ASSERT_TRUE(ipsPatch(wholeBytes(image), wholeBytes(copy), ips));
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, kPatchedEnemyAt + 4,
                                patchedPrefixSize(image.size()), image.size()}) {
    SCOPED_TRACE(cut);
    const SplitBytes source{{image.data(), cut}, {image.data() + cut, image.size() - cut}};
    const SplitBytes target{{copy.data(), cut}, {copy.data() + cut, copy.size() - cut}};
    EXPECT_TRUE(bpsPatch(source, target) == bps);
    Bytes split_ips;
    ASSERT_TRUE(ipsPatch(source, target, split_ips));
    EXPECT_TRUE(split_ips == ips);
  }
}

// Random pairs of all kinds: the target a copy of the source with bytes changed, runs of one byte
// written, cut short or grown, each patch taken with both strings split at random.
TEST(SoftPatchTest, RandomPairsGivePatchesThatMakeTheTarget) {
  std::mt19937 random(31);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same pairs on every run
  auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  auto anyByte = [&] { return static_cast<std::uint8_t>(below(256)); };
  auto split = [&](const Bytes& bytes) {
    const std::size_t cut = below(bytes.size() + 1);
    return SplitBytes{{bytes.data(), cut}, {bytes.data() + cut, bytes.size() - cut}};
  };
  for (int pair = 0; pair < 400; ++pair) {
    SCOPED_TRACE(pair);
    Bytes source(below(3000));
    for (std::uint8_t& b : source) b = below(4) == 0 ? 0 : anyByte();
    Bytes target = source;
    switch (below(3)) {
      case 0: target.resize(below(target.size() + 1)); break;
      case 1: target.resize(target.size() + below(4000), below(2) == 0 ? 0 : anyByte()); break;
      default: break;
    }
    for (std::size_t edit = below(12); edit > 0 && !target.empty(); --edit) {
      const std::size_t at = below(target.size());
      const std::size_t length = std::min(target.size() - at, below(300) + 1);
      const bool run = below(2) == 0;
      const std::uint8_t byte = anyByte();
      for (std::size_t i = at; i < at + length; ++i) target[i] = run ? byte : anyByte();
    }
    const Bytes bps = bpsPatch(split(source), split(target));
    expectPatchMakes(applyBps, source, bps, target);
    Bytes ips = {1};
    if (target.size() < source.size()) {
      EXPECT_FALSE(ipsPatch(split(source), split(target), ips)) << "IPS cannot shorten";
      EXPECT_TRUE(ips.empty());
      continue;
    }
    ASSERT_TRUE(ipsPatch(split(source), split(target), ips));
    expectPatchMakes(applyIps, source, ips, target);
  }
}

struct IpsDomainCase {
  const char* name;
  std::size_t source_size;
  std::size_t target_size;
  std::size_t changed_at;  // where `changed` bytes of the target differ from the source
  std::size_t changed;
  bool in_domain;
};

constexpr std::size_t kLimit = std::size_t{16} * 1024 * 1024;
constexpr std::size_t kEof = 0x454F46;

TEST(SoftPatchTest, IpsPatchesStayInTheirDomainAndSayWhenAPairIsOutside) {
  const IpsDomainCase cases[] = {
      {"a byte changed at the last offset a record can name", kLimit, kLimit, kLimit - 1, 1, true},
      {"a byte changed past it", kLimit + 1, kLimit + 1, kLimit, 1, false},
      {"a change low in an image longer than 16 MiB", kLimit + 10, kLimit + 10, 100, 8, true},
      {"growth up to 16 MiB", kLimit - 20, kLimit, 0, 0, true},
      {"growth past 16 MiB", kLimit, kLimit + 1, 0, 0, false},
      {"a target one byte shorter", 1000, 999, 0, 0, false},
      {"a byte changed where EOF would be read", kEof + 10, kEof + 10, kEof, 1, true},
      {"a run from there", kEof + 100, kEof + 100, kEof, 60, true},
      // Cut into records of 65,535 bytes, the second would start there.
      {"a long change whose second record would start there", kEof + 70000, kEof + 70000,
       kEof - 65535, 66000, true},
      {"growth from there", kEof, kEof + 50, 0, 0, true},
  };
  for (const IpsDomainCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes source(c.source_size);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
    Bytes target = source;
    target.resize(c.target_size, 0x5A);
    const bool run = std::string(c.name).find("run") != std::string::npos;
    for (std::size_t i = c.changed_at; i < c.changed_at + c.changed; ++i) {
      target[i] = run ? 0xEE : static_cast<std::uint8_t>(~target[i]);
    }
    Bytes ips = {1};
    ASSERT_EQ(ipsPatch(wholeBytes(source), wholeBytes(target), ips), c.in_domain);
    if (!c.in_domain) {
      EXPECT_TRUE(ips.empty());
      continue;
    }
    expectPatchMakes(applyIps, source, ips, target);
    // BPS has no such limits.
    expectPatchMakes(applyBps, source, bpsPatch(wholeBytes(source), wholeBytes(target)), target);
  }
}

// A run of one byte is copied from the byte before it once it is four bytes long: a shorter copy
// saves nothing in the middle of a change, where it takes an action, an offset and the action
// that resumes the reads.
TEST(SoftPatchTest, BpsPatchesCopyRunsOfFourBytesOrMore) {
  const struct {
    std::size_t written;  // bytes of 7 written from offset 10 over a source of zeros
    std::size_t patch_size;
  } cases[] = {
      // "BPS1" and three numbers, SourceRead of 10, the run's actions, SourceRead of the rest
      // (its number in two bytes), three CRC-32s.
      {4, 7 + 1 + (1 + 4) + 2 + 12},            // read: a run of 3 after the first
      {5, 7 + 1 + (1 + 1) + (1 + 1) + 2 + 12},  // the first read, then a copy of 4
      {9, 7 + 1 + (1 + 1) + (1 + 1) + 2 + 12},  // the first read, then a copy of 8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const Bytes source(100);
    Bytes target = source;
    std::fill_n(target.begin() + 10, c.written, 7);
    const Bytes bps = bpsPatch(wholeBytes(source), wholeBytes(target));
    EXPECT_EQ(bps.size(), c.patch_size);
    expectPatchMakes(applyBps, source, bps, target);
  }
}

// A record holds up to 65,535 bytes, and a run record up to 65,535 of one byte: a change that
// long takes one record, one byte more takes a second.
TEST(SoftPatchTest, IpsRecordsAreAsLongAsTheFormatAllows) {
  const struct {
    const char* name;
    std::size_t changed;
    bool run;
    std::size_t patch_size;  // "PATCH", the records, "EOF"
  } cases[] = {
      {"65,535 bytes changed", 65535, false, 5 + (5 + 65535) + 3},
      {"65,536 bytes changed", 65536, false, 5 + (5 + 65535) + (5 + 1) + 3},
      {"a run of 65,535", 65535, true, 5 + 8 + 3},
      {"a run of 65,536", 65536, true, 5 + 8 + 8 + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A pattern without runs, so that only the case's own run is one.
    Bytes source(70000);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7);
    Bytes target = source;
    for (std::size_t i = 1000; i < 1000 + c.changed; ++i) {
      target[i] = c.run ? 0xEE : static_cast<std::uint8_t>(~source[i]);
    }
    Bytes ips;
    ASSERT_TRUE(ipsPatch(wholeBytes(source), wholeBytes(target), ips));
    EXPECT_EQ(ips.size(), c.patch_size);
    expectPatchMakes(applyIps, source, ips, target);
  }
}

// Two pieces far apart in memory read as the one string they make, at every cut: a byte that
// follows the head in memory is not the string's.
TEST(SplitBytesTest, PiecesApartInMemoryReadAsOneString) {
  Bytes whole(300);
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<std::uint8_t>(i * 13 + 1);
  Bytes other = whole;
  other[200] ^= 0xFF;
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    // The head in a buffer of its own with a stray byte after it, the tail in another.
    Bytes head(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    head.push_back(0x00);
    const Bytes tail(whole.begin() + static_cast<std::ptrdiff_t>(cut), whole.end());
    const SplitBytes split{{head.data(), cut}, {tail.data(), tail.size()}};
    ASSERT_EQ(split.size(), whole.size());
    bool same = true;
    for (std::size_t i = 0; i < whole.size(); ++i) same = same && split[i] == whole[i];
    EXPECT_TRUE(same);
    EXPECT_EQ(crc32Of(split), crc32Of(wholeBytes(whole)));
    for (const std::size_t at : {std::size_t{0}, cut == 0 ? 0 : cut - 1, cut, std::size_t{250}}) {
      const std::size_t expected = at <= 200 ? 200 - at : whole.size() - at;
      EXPECT_EQ(sameBytesFrom(split, wholeBytes(other), at), expected) << "from " << at;
      EXPECT_EQ(sameBytesFrom(wholeBytes(other), split, at), expected) << "from " << at;
    }
  }
}

TEST(SoftPatchTest, APatchIsNamedAfterTheImageLessItsLastExtension) {
  const struct {
    const char* image;
    const char* bps;
  } cases[] = {
      {"My Game (USA).nes", "My Game (USA).bps"},
      {"GAME.NES", "GAME.bps"},
      {"cartridge", "cartridge.bps"},
      {"game.v1.1.nes", "game.v1.1.bps"},
      {"game.", "game.bps"},
      // As emulators drop the extension, a leading dot's too: they look for ".bps".
      {".nes", ".bps"},
      {"дракон.nes", "дракон.bps"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(patchFileName(c.image, kBpsExtension), c.bps);
  }
  EXPECT_EQ(patchFileName("My Game (USA).nes", kIpsExtension), "My Game (USA).ips");
}

}  // namespace
}  // namespace pellucor::test
