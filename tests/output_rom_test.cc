// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "files/output_rom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "files/input_image.h"
#include "output_rom_fixture.h"
#include "no_memory.h"
#include "platform/platform.h"
#include "platform/system_calls.h"
#include "rom/block_map.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

using platform::system_calls;

TEST_F(OutputRomTest, FullImageDiffersOnlyInThePatchedRecord) {
  useInput(sampleImage());
  ASSERT_EQ(writeTo("out.nes"), OutputStatus::kWritten);
  const Bytes out = readFileBytes(dir_.file("out.nes"));
  ASSERT_EQ(out.size(), input_bytes_.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i >= kPatchedEnemyAt && i < kPatchedEnemyAt + kPatch.size()) continue;
    ASSERT_EQ(out[i], input_bytes_[i]) << "offset " << i;
  }
  EXPECT_EQ(out, withPatch(input_bytes_));
  EXPECT_EQ(readFileBytes(dir_.file("in.nes")), input_bytes_);
  EXPECT_EQ(patchedImage(input_bytes_.data(), input_bytes_.size(), tables_), out);
  Bytes in_place = input_bytes_;
  ASSERT_EQ(patchedImageSize(in_place.size()), in_place.size());
  patchInPlace(in_place.data(), in_place.size(), tables_);
  EXPECT_EQ(in_place, out);
}

// Larger than one step of the kernel's copy, so the copy must go on from where each step ended.
TEST_F(OutputRomTest, ImageOfSeveralCopySteps) {
  Bytes image = patternImage((std::size_t{9} << 20) + 4321);
  placeBlocks(sampleTables(), image);
  useInput(image);
  ASSERT_EQ(writeTo("out.nes"), OutputStatus::kWritten);
  EXPECT_TRUE(readFileBytes(dir_.file("out.nes")) == expectedOutput());
}

TEST_F(OutputRomTest, BlocksWrittenBackOverChangedTables) {
  useInput(sampleImage());
  // Whatever the tables hold reaches the copy, every block in place, the gap left alone.
  for (RomBlock& block : tables_.blocks) std::fill(block.bytes.begin(), block.bytes.end(), 0x5A);
  ASSERT_EQ(writeTo("out.nes"), OutputStatus::kWritten);
  EXPECT_EQ(readFileBytes(dir_.file("out.nes")), expectedOutput());
  EXPECT_NE(expectedOutput()[kEnemiesAt - 2], 0x5A);
}

// Inputs that end before the farthest block: the output grows to exactly that block's end,
// with zeros past the input's end except where blocks are written.
class ShortInputTest : public OutputRomTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ShortInputTest, OutputEndsWithTheFarthestBlock) {
  Bytes image = sampleImage();
  image.resize(GetParam());
  useInput(image);
  ASSERT_EQ(writeTo("out.nes"), OutputStatus::kWritten);
  const Bytes out = readFileBytes(dir_.file("out.nes"));
  ASSERT_EQ(out.size(), kDataEnd);
  EXPECT_EQ(out, expectedOutput());
  EXPECT_EQ(patchedImage(image.data(), image.size(), tables_), out);
  // Made in place, in a buffer whose room past the image holds other bytes.
  Bytes room(patchedImageSize(image.size()), 0xEE);
  std::copy(image.begin(), image.end(), room.begin());
  patchInPlace(room.data(), image.size(), tables_);
  EXPECT_EQ(room, out);
  for (std::size_t i = GetParam(); i < out.size(); ++i) {
    bool in_a_block = false;
    for (const BlockSpec& block : kBlockMap) in_a_block |= i >= block.offset && i < block.end();
    if (!in_a_block) {
      ASSERT_EQ(out[i], 0) << "offset " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortInputTest,
                         ::testing::Values(0, kEnemiesAt + 5, 30000, kDataEnd - 1));

TEST_F(OutputRomTest, EmptyInputGivesZerosAndThePatch) {
  useInput({});
  ASSERT_EQ(writeTo("out.nes"), OutputStatus::kWritten);
  const Bytes out = readFileBytes(dir_.file("out.nes"));
  ASSERT_EQ(out.size(), kDataEnd);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i >= kPatchedEnemyAt && i < kPatchedEnemyAt + kPatch.size()) continue;
    ASSERT_EQ(out[i], 0) << "offset " << i;
  }
  EXPECT_EQ(Bytes(out.begin() + kPatchedEnemyAt, out.begin() + kPatchedEnemyAt + 8),
            Bytes(kPatch.begin(), kPatch.end()));
}

TEST_F(OutputRomTest, EarlierFileAtTheNameIsReplacedWhole) {
  useInput(sampleImage());
  for (const std::size_t earlier_size : {std::size_t{200000}, std::size_t{10}}) {
    ASSERT_TRUE(writeFileBytes(dir_.file("out.nes"), Bytes(earlier_size, 0x77)));
    ASSERT_EQ(writeTo("out.nes"), OutputStatus::kWritten);
    EXPECT_EQ(readFileBytes(dir_.file("out.nes")), expectedOutput()) << earlier_size;
  }
}

// Linux copies within one file system; from an in-memory file to the test's directory it
// declines, and the copy goes on through a buffer, as it always does on Windows. Either way the
// bytes must be the same, across several buffer lengths and with a last piece shorter than the
// rest.
TEST(PatchedImageTest, CopiesFromAnotherFileSystem) {
  // Descriptors closed however the test ends.
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) platform::closeFile(fd);
    }
  };
  Bytes image = patternImage(3 * 65536 + 4321);
  const RomTables tables = sampleTables();
  TempDir dir;
  TempDir other;
  bool exists = false;
  const Descriptor from{fileOnAnotherFileSystem(other)};
  const Descriptor to{platform::createNewFile(dir.file("out.nes").c_str(), nullptr, exists)};
  ASSERT_GE(from.fd, 0);
  ASSERT_GE(to.fd, 0);
  ASSERT_TRUE(writeAll(from.fd, image.data(), image.size()));
  ASSERT_EQ(writePatchedImage(from.fd, to.fd, tables), OutputStatus::kWritten);
  placeBlocks(tables, image);
  EXPECT_EQ(readFileBytes(dir.file("out.nes")), image);
}

// The copy needs no memory beyond what the run already holds, through the kernel or through a
// buffer (Windows, or the read that confirms the end): it is made with none left.
TEST_F(OutputRomTest, CopiesWithNoMemoryLeft) {
  Bytes image = patternImage(3 * 65536 + 4321);
  placeBlocks(sampleTables(), image);
  useInput(image);
  bool exists = false;
  const int to = platform::createNewFile(dir_.file("out.nes").c_str(), nullptr, exists);
  ASSERT_GE(to, 0);
  const OutputStatus status = [&] {
    const NoMemory no_memory;
    return writePatchedImage(input_.fd, to, tables_);
  }();
  (void)platform::closeFile(to);
  ASSERT_EQ(status, OutputStatus::kWritten);
  EXPECT_TRUE(readFileBytes(dir_.file("out.nes")) == expectedOutput());
}

// An image whose reads fail, as on a bad sector: open for writing only, so every read of it is
// refused by the system.
TEST(ReadFailureTest, NeitherTheLoadNorTheCopyPassesAFailedRead) {
  TempDir dir;
  ASSERT_TRUE(writeFileBytes(dir.file("in.nes"), sampleImage()));
  ASSERT_TRUE(writeFileBytes(dir.file("out.nes"), {'o', 'l', 'd'}));
  InputImage input;
  input.fd = openForWritingOnly(dir.file("in.nes"));
  ASSERT_GE(input.fd, 0);
  ASSERT_TRUE(platform::fileIdOf(dir.file("in.nes").c_str(), input.id));

  RomTables tables;
  EXPECT_FALSE(loadRomTables(input, tables));
  ImageCheck check;
  EXPECT_FALSE(checkImage(input, check));
  EXPECT_EQ(writeOutputRom(input, dir.file("out.nes").c_str(), sampleTables()),
            OutputStatus::kReadFailed);
  EXPECT_EQ(readFileBytes(dir.file("out.nes")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.nes", "out.nes"}));
  EXPECT_EQ(readFileBytes(dir.file("in.nes")), sampleImage());
}

TEST_F(OutputRomTest, NeverWritesOntoTheInput) {
  useInput(sampleImage());
  namespace fs = std::filesystem;
  fs::create_hard_link(dir_.file("in.nes"), dir_.file("hard.nes"));
  std::vector<std::string> names = {"hard.nes", "in.nes"};
  std::error_code ec;
  // Where symbolic links cannot be made (Windows, without the privilege), that case is left out.
  fs::create_symlink("in.nes", dir_.file("soft.nes"), ec);
  if (!ec) names.push_back("soft.nes");
  for (const std::string& name : names) {
    EXPECT_EQ(writeTo(name), OutputStatus::kOpenFailed) << name;
  }
  EXPECT_EQ(readFileBytes(dir_.file("in.nes")), input_bytes_);
  if (!ec) {
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_.file("soft.nes"))));
  }
  EXPECT_EQ(dir_.list(), names);
}

}  // namespace
}  // namespace pellucor::test
