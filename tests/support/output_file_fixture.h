// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// An output over an earlier file, in a folder of its own.
#ifndef PELLUCOR_TESTS_SUPPORT_OUTPUT_FILE_FIXTURE_H_
#define PELLUCOR_TESTS_SUPPORT_OUTPUT_FILE_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/file_id.h"
#include "platform/output_file.h"
#include "platform/platform.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {

using Names = std::vector<std::string>;

// An output over an earlier file, through a fill that ends in each way it can: whatever the
// failure, the earlier file stays and no temporary is left.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeFileBytes(dir_.file("in.nes"), {'i', 'n'}));
    ASSERT_TRUE(platform::fileIdOf(dir_.file("in.nes").c_str(), input_));
    ASSERT_TRUE(writeFileBytes(dir_.file("out.txt"), {'o', 'l', 'd'}));
  }

  OutputStatus write(const std::function<OutputStatus(int)>& fill) {
    return writeOutputFile(dir_.file("out.txt").c_str(), input_, fill);
  }

  void expectEarlierFileKept() {
    EXPECT_EQ(readFileBytes(dir_.file("out.txt")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
  }

  static OutputStatus writeNew(int fd) {
    return writeAll(fd, "new", 3) ? OutputStatus::kWritten : OutputStatus::kWriteFailed;
  }

  TempDir dir_;
  FileId input_;
};

}  // namespace pellucor::test

#endif  // PELLUCOR_TESTS_SUPPORT_OUTPUT_FILE_FIXTURE_H_
