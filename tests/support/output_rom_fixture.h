// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// A patched copy written from an input file, and what it must hold.
#ifndef PELLUCOR_TESTS_SUPPORT_OUTPUT_ROM_FIXTURE_H_
#define PELLUCOR_TESTS_SUPPORT_OUTPUT_ROM_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "files/input_image.h"
#include "files/output_rom.h"
#include "rom/rom_tables.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {

class OutputRomTest : public ::testing::Test {
 protected:
  // Writes `image` as the input file, opens it and loads and patches its tables.
  void useInput(const Bytes& image) {
    input_bytes_ = image;
    ASSERT_TRUE(writeFileBytes(dir_.file("in.nes"), image));
    ASSERT_TRUE(openInputImage(dir_.file("in.nes").c_str(), input_));
    ASSERT_TRUE(loadRomTables(input_, tables_));
    applyFixedPatch(tables_);
  }

  OutputStatus writeTo(const std::string& name) {
    return writeOutputRom(input_, dir_.file(name).c_str(), tables_);
  }

  // What the output must hold: the input, grown to the farthest block if shorter, with every
  // block of the tables at its offset.
  Bytes expectedOutput() const {
    Bytes expected = input_bytes_;
    expected.resize(std::max<std::size_t>(expected.size(), kGameDataEnd), 0);
    placeBlocks(tables_, expected);
    return expected;
  }

  TempDir dir_;
  Bytes input_bytes_;
  InputImage input_;
  RomTables tables_;
};

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_OUTPUT_ROM_FIXTURE_H_
