// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "rom/output_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "no_memory.h"
#include "platform/platform.h"
#include "platform/system_calls.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor {
namespace {

using test::Bytes;
using Names = std::vector<std::string>;

// An output over an earlier file, through a fill that ends in each way it can: whatever the
// failure, the earlier file stays and no temporary is left.
class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::writeFileBytes(dir_.file("in.nes"), {'i', 'n'}));
    ASSERT_TRUE(platform::fileIdOf(dir_.file("in.nes").c_str(), input_));
    ASSERT_TRUE(test::writeFileBytes(dir_.file("out.txt"), {'o', 'l', 'd'}));
  }

  OutputStatus write(const std::function<OutputStatus(int)>& fill) {
    return writeOutputFile(dir_.file("out.txt").c_str(), input_, fill);
  }

  void expectEarlierFileKept() {
    EXPECT_EQ(test::readFileBytes(dir_.file("out.txt")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
  }

  static OutputStatus writeNew(int fd) {
    return writeAll(fd, "new", 3) ? OutputStatus::kWritten : OutputStatus::kWriteFailed;
  }

  test::TempDir dir_;
  FileId input_;
};

TEST_F(OutputFileTest, CompleteFillReplacesTheFile) {
  ASSERT_EQ(write(writeNew), OutputStatus::kWritten);
  EXPECT_EQ(test::readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
}

#ifndef _WIN32
// With standard input closed, the temporary is made as descriptor 0, and is written all the same.
TEST_F(OutputFileTest, TemporaryAsDescriptorZero) {
  const int saved_stdin = dup(STDIN_FILENO);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(close(STDIN_FILENO), 0);
  int used = -1;
  const OutputStatus status = write([&used](int fd) {
    used = fd;
    return writeNew(fd);
  });
  ASSERT_EQ(dup2(saved_stdin, STDIN_FILENO), STDIN_FILENO);
  (void)close(saved_stdin);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(status, OutputStatus::kWritten);
  EXPECT_EQ(test::readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
}
#endif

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

// Whichever call of the write fails, nothing is written: the earlier file stays, no temporary is
// left, and the output reports the failure. The next output goes as usual.
TEST_F(OutputFileTest, FailedCallLeavesTheEarlierFile) {
  struct Case {
    const char* what;
    test::Call call;
    OutputStatus status;
    bool filled;
  };
  const Case cases[] = {
      {"the temporary cannot be made", test::Call::kCreate, OutputStatus::kOpenFailed, false},
      {"a write fails", test::Call::kWrite, OutputStatus::kWriteFailed, true},
      {"the sync fails", test::Call::kSync, OutputStatus::kWriteFailed, true},
      {"the close fails", test::Call::kClose, OutputStatus::kWriteFailed, true},
      {"the rename fails", test::Call::kRename, OutputStatus::kWriteFailed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool filled = false;
    const std::function<OutputStatus(int)> fill = [&filled](int fd) {
      filled = true;
      return writeNew(fd);
    };
    OutputStatus status = OutputStatus::kWritten;
    {
      const test::Fault fault(c.call, 1);
      status = write(fill);
      EXPECT_GE(fault.calls(), 1);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(filled, c.filled);
    expectEarlierFileKept();
  }
  ASSERT_EQ(write(writeNew), OutputStatus::kWritten);
  EXPECT_EQ(test::readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
}

// Another program has just made a file at every name the temporary tries: after its hundred
// tries the output cannot be made, and every file of the others stays, also when a signal
// handler removes what it finds noted afterwards.
TEST_F(OutputFileTest, TemporaryNamesTakenByOthers) {
  Names taken;
  const OutputStatus status = [&] {
    const test::Fault watch(test::Call::kCreate, [&taken](const std::string& path) {
      ASSERT_TRUE(test::writeFileBytes(path, {'x'}));
      taken.push_back(path);
    });
    return write(writeNew);
  }();
  EXPECT_EQ(status, OutputStatus::kOpenFailed);
  EXPECT_EQ(taken.size(), 100u);
  removePendingOutput();
  for (const std::string& path : taken) {
    EXPECT_EQ(test::readFileBytes(path), Bytes{'x'}) << path;
  }
  EXPECT_EQ(test::readFileBytes(dir_.file("out.txt")), (Bytes{'o', 'l', 'd'}));
}

// Once a write is over, written or not, nothing of it stays noted: a file that another program
// then puts at the temporary's name is not removed by a late signal, and a written output removes
// nothing at all.
TEST_F(OutputFileTest, NothingStaysNotedAfterTheWrite) {
  for (const bool completes : {true, false}) {
    SCOPED_TRACE(completes ? "written" : "failed");
    std::string temporary;
    int removals = 0;
    {
      const test::Fault watch(test::Call::kCreate,
                              [&temporary](const std::string& path) { temporary = path; });
      const test::Fault removal(test::Call::kRemove, [](const std::string&) {});
      EXPECT_EQ(write([completes](int fd) {
                  return completes ? writeNew(fd) : OutputStatus::kWriteFailed;
                }),
                completes ? OutputStatus::kWritten : OutputStatus::kWriteFailed);
      removals = removal.calls();
    }
    EXPECT_EQ(removals, completes ? 0 : 1);
    ASSERT_FALSE(temporary.empty());
    ASSERT_TRUE(test::writeFileBytes(temporary, {'x'}));
    removePendingOutput();
    EXPECT_EQ(test::readFileBytes(temporary), Bytes{'x'});
    std::filesystem::remove(temporary);
  }
}

// The temporary lies beside its output, in the output's folder (not the working directory, so
// the rename stays within one file system), and is hidden.
TEST_F(OutputFileTest, TemporaryIsHiddenBesideTheOutput) {
  std::filesystem::create_directory(dir_.file("sub"));
  const std::string name = dir_.file("sub/out.txt");
  Names in_sub, in_dir;
  EXPECT_EQ(writeOutputFile(name.c_str(), input_,
                            [&](int fd) {
                              in_dir = dir_.list();
                              for (const auto& entry :
                                   std::filesystem::directory_iterator(dir_.file("sub"))) {
                                in_sub.push_back(entry.path().filename().string());
                              }
                              return writeNew(fd);
                            }),
            OutputStatus::kWritten);
  EXPECT_EQ(in_dir, (Names{"in.nes", "out.txt", "sub"}));
  ASSERT_EQ(in_sub.size(), 1u);
  EXPECT_EQ(in_sub[0].rfind(".out.txt.", 0), 0u) << in_sub[0];
  // Named by the process too, so that two runs in one folder never try the same name.
  EXPECT_EQ(in_sub[0].rfind(".out.txt." + std::to_string(platform::processId()) + ".", 0), 0u)
      << in_sub[0];
  EXPECT_EQ(test::readFileBytes(name), (Bytes{'n', 'e', 'w'}));
}

#ifndef _WIN32
std::string unconfirmed_temporary;

// The folder's sync fails after the rename; meanwhile another program has made a file at the
// name the temporary had.
int fsyncAfterAnotherTookTheName(int) {
  (void)test::writeFileBytes(unconfirmed_temporary, {'x'});
  errno = EIO;
  return -1;
}

// An output whose folder's sync is not confirmed is in place all the same: its temporary's name
// is then no longer the tool's, and whatever another program put there stays.
TEST_F(OutputFileTest, UnconfirmedOutputRemovesNothing) {
  OutputStatus status = OutputStatus::kWriteFailed;
  int removals = 0;
  {
    const test::Fault watch(test::Call::kCreate,
                            [](const std::string& path) { unconfirmed_temporary = path; });
    const test::Fault removal(test::Call::kRemove, [](const std::string&) {});
    const test::Replaced<decltype(platform::system_calls.fsync)> folder_sync(
        platform::system_calls.fsync, fsyncAfterAnotherTookTheName);
    status = write(writeNew);
    removals = removal.calls();
  }
  EXPECT_EQ(status, OutputStatus::kUnconfirmed);
  EXPECT_EQ(removals, 0);
  EXPECT_EQ(test::readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
  ASSERT_FALSE(unconfirmed_temporary.empty());
  EXPECT_EQ(test::readFileBytes(unconfirmed_temporary), Bytes{'x'});
}
#endif

// No memory for the temporary's name: nothing is made, nothing is filled, and the failure is
// the output's, not an exception.
TEST_F(OutputFileTest, NoMemoryToNameTheTemporary) {
  bool filled = false;
  const std::string name = dir_.file("out.txt");
  const std::function<OutputStatus(int)> fill = [&filled](int) {
    filled = true;
    return OutputStatus::kWritten;
  };
  OutputStatus status = OutputStatus::kWritten;
  bool threw = false;
  {
    const test::NoMemory no_memory;
    try {
      status = writeOutputFile(name.c_str(), input_, fill);
    } catch (...) {
      threw = true;
    }
  }
  EXPECT_FALSE(threw);
  EXPECT_EQ(status, OutputStatus::kOpenFailed);
  EXPECT_FALSE(filled);
  expectEarlierFileKept();
}

// A new file never reuses what holds its name, not even a link that leads nowhere yet.
TEST_F(OutputFileTest, NewFileIsNeverCreatedThroughALink) {
  std::error_code ec;
  std::filesystem::create_symlink("target.txt", dir_.file("link.txt"), ec);
  if (ec) GTEST_SKIP() << "symbolic links cannot be made here";
  bool exists = false;
  EXPECT_LT(platform::createNewFile(dir_.file("link.txt").c_str(), nullptr, exists), 0);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("target.txt")));
}

#ifndef _WIN32
void onTestSignal(int) {}

// Writes into a pipe come back short when a signal interrupts them after some bytes went
// through: the rest must follow from where the write stopped, every byte once and in order.
TEST(WriteAllTest, ShortWritesResumeWhereTheyStopped) {
  struct sigaction action {
  }, saved{};
  action.sa_handler = onTestSignal;  // no SA_RESTART: a write in progress returns short
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  Bytes data = test::patternImage(std::size_t{8} << 20);
  const pthread_t writer = pthread_self();

  // Reads the pipe to its end, interrupting the writer after each piece.
  auto drain = [writer](int fd, Bytes& got) {
    unsigned char buffer[1 << 16];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      got.insert(got.end(), buffer, buffer + n);
      (void)pthread_kill(writer, SIGUSR1);
    }
  };
  // The arrangement must give short writes, or the check below shows nothing.
  long long first = 0;
  {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Bytes got;
    std::thread reader(drain, fds[0], std::ref(got));
    first = write(fds[1], data.data(), data.size());
    close(fds[1]);
    reader.join();
    close(fds[0]);
  }
  EXPECT_GT(first, 0);
  EXPECT_LT(first, static_cast<long long>(data.size())) << "no write came back short";

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Bytes got;
  std::thread reader(drain, fds[0], std::ref(got));
  const bool written = writeAll(fds[1], data.data(), data.size());
  close(fds[1]);
  reader.join();
  close(fds[0]);
  (void)sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_TRUE(written);
  EXPECT_TRUE(got == data) << "got " << got.size() << " bytes of " << data.size();
}

// A write at an offset that the file-size limit cuts short: the rest goes after what was
// written, where the limit then refuses it, and the write is a failure.
TEST(WriteAllTest, ShortWriteAtAnOffsetResumesAfterIt) {
  test::TempDir dir;
  bool exists = false;
  const int fd = platform::createNewFile(dir.file("out.bin").c_str(), nullptr, exists);
  ASSERT_GE(fd, 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto saved_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = 100000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  Bytes data(20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  const bool written = writeAllAt(fd, 99990, data.data(), data.size());
  (void)setrlimit(RLIMIT_FSIZE, &saved);
  (void)signal(SIGXFSZ, saved_handler);
  (void)platform::closeFile(fd);
  EXPECT_FALSE(written);
  const Bytes out = test::readFileBytes(dir.file("out.bin"));
  ASSERT_EQ(out.size(), 100000u);
  EXPECT_EQ(Bytes(out.begin() + 99990, out.end()), Bytes(data.begin(), data.begin() + 10));
}

ssize_t oneByteWrite(int fd, const void* data, size_t size) {
  return ::write(fd, data, size == 0 ? 0 : 1);
}
ssize_t oneBytePwrite(int fd, const void* data, size_t size, off_t at) {
  return ::pwrite(fd, data, size == 0 ? 0 : 1, at);
}

// A system that takes one byte at a time gets every byte, the last one too.
TEST(WriteAllTest, WritesOfOneByteAtATimeGoOnToTheLast) {
  test::TempDir dir;
  bool exists = false;
  const int fd = platform::createNewFile(dir.file("out.bin").c_str(), nullptr, exists);
  ASSERT_GE(fd, 0);
  {
    using platform::system_calls;
    const test::Replaced<decltype(system_calls.write)> writes(system_calls.write, oneByteWrite);
    const test::Replaced<decltype(system_calls.pwrite)> pwrites(system_calls.pwrite, oneBytePwrite);
    EXPECT_TRUE(writeAll(fd, "abc", 3));
    EXPECT_TRUE(writeAllAt(fd, 5, "xyz", 3));
  }
  (void)platform::closeFile(fd);
  EXPECT_EQ(test::readFileBytes(dir.file("out.bin")), (Bytes{'a', 'b', 'c', 0, 0, 'x', 'y', 'z'}));
}
#endif

}  // namespace
}  // namespace pellucor
