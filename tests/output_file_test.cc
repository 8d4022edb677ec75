#include "rom/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "image_builder.h"
#include "rom/platform.h"
#include "temp_dir.h"

namespace pellucor {
namespace {

using testing::Bytes;
using Names = std::vector<std::string>;

// An output over an earlier file, through a fill that ends in each way it can: whatever the
// failure, the earlier file stays and no temporary is left.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::writeFileBytes(dir_.file("in.nes"), {'i', 'n'}));
    ASSERT_TRUE(fileIdOf(dir_.file("in.nes").c_str(), input_));
    ASSERT_TRUE(testing::writeFileBytes(dir_.file("out.txt"), {'o', 'l', 'd'}));
  }

  OutputStatus write(const std::function<OutputStatus(int)>& fill) {
    return writeOutputFile(dir_.file("out.txt").c_str(), input_, fill);
  }

  void expectEarlierFileKept() {
    EXPECT_EQ(testing::readFileBytes(dir_.file("out.txt")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
  }

  static OutputStatus writeNew(int fd) {
    return writeAll(fd, "new", 3) ? OutputStatus::kWritten : OutputStatus::kWriteFailed;
  }

  testing::TempDir dir_;
  FileId input_;
};

TEST_F(OutputFileTest, CompleteFillReplacesTheFile) {
  ASSERT_EQ(write(writeNew), OutputStatus::kWritten);
  EXPECT_EQ(testing::readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
}

TEST_F(OutputFileTest, FailedFillIsPassedOn) {
  for (const OutputStatus failure : {OutputStatus::kWriteFailed, OutputStatus::kReadFailed}) {
    EXPECT_EQ(write([&](int fd) {
                (void)writeNew(fd);
                return failure;
              }),
              failure);
    expectEarlierFileKept();
  }
}

TEST_F(OutputFileTest, ExceptionInTheFillIsAFailedWrite) {
  EXPECT_EQ(write([](int fd) -> OutputStatus {
              (void)writeNew(fd);
              throw std::bad_alloc();
            }),
            OutputStatus::kWriteFailed);
  expectEarlierFileKept();
}

// What a signal handler does in the middle of a write: the temporary goes at once, and the
// write that was going on cannot put anything at the name.
TEST_F(OutputFileTest, PendingTemporaryCanBeRemovedWhileItIsWritten) {
  Names during;
  EXPECT_EQ(write([&](int fd) {
              (void)writeNew(fd);
              removePendingOutput();
              during = dir_.list();
              return OutputStatus::kWritten;
            }),
            OutputStatus::kWriteFailed);
#ifndef _WIN32
  // Windows may keep the name of a file deleted while open until its last handle is closed.
  EXPECT_EQ(during, (Names{"in.nes", "out.txt"}));
#endif
  expectEarlierFileKept();
  removePendingOutput();  // nothing pending any more: removes nothing
  expectEarlierFileKept();
}

// A new file never reuses what holds its name, not even a link that leads nowhere yet.
TEST_F(OutputFileTest, NewFileIsNeverCreatedThroughALink) {
  std::error_code ec;
  std::filesystem::create_symlink("target.txt", dir_.file("link.txt"), ec);
  if (ec) GTEST_SKIP() << "symbolic links cannot be made here";
  bool exists = false;
  EXPECT_LT(platform::createNewFile(dir_.file("link.txt").c_str(), exists), 0);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("target.txt")));
}

}  // namespace
}  // namespace pellucor
