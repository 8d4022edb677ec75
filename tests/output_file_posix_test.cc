// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The durable write where POSIX differs: descriptor 0, a name gone at once, an unconfirmed
// folder sync, short writes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "output_file_fixture.h"
#include "platform/system_calls.h"
#include "system_faults.h"

namespace pellucor::test {
namespace {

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
  EXPECT_EQ(readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(dir_.list(), (Names{"in.nes", "out.txt"}));
}

// What a signal handler does in the middle of a write: the temporary's name goes at once, while
// the write still holds the file open. (Windows may keep the name of a file deleted while open
// until its last handle is closed.)
TEST_F(OutputFileTest, PendingTemporaryNameGoesAtOnce) {
  Names during;
  EXPECT_EQ(write([&](int fd) {
              (void)writeNew(fd);
              removePendingOutput();
              during = dir_.list();
              return OutputStatus::kWritten;
            }),
            OutputStatus::kWriteFailed);
  EXPECT_EQ(during, (Names{"in.nes", "out.txt"}));
}

std::string unconfirmed_temporary;

// The folder's sync fails after the rename; meanwhile another program has made a file at the
// name the temporary had.
int fsyncAfterAnotherTookTheName(int) {
  (void)writeFileBytes(unconfirmed_temporary, {'x'});
  errno = EIO;
  return -1;
}

// An output whose folder's sync is not confirmed is in place all the same: its temporary's name
// is then no longer the tool's, and whatever another program put there stays.
TEST_F(OutputFileTest, UnconfirmedOutputRemovesNothing) {
  int removals = 0;
  const OutputStatus status = [&] {
    const Fault watch(Call::kCreate, [](const std::string& path) { unconfirmed_temporary = path; });
    const Fault removal(Call::kRemove, [](const std::string&) {});
    const Replaced<decltype(platform::system_calls.fsync)> folder_sync(
        platform::system_calls.fsync, fsyncAfterAnotherTookTheName);
    const OutputStatus written = write(writeNew);
    removals = removal.calls();
    return written;
  }();
  EXPECT_EQ(status, OutputStatus::kUnconfirmed);
  EXPECT_EQ(removals, 0);
  EXPECT_EQ(readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
  ASSERT_FALSE(unconfirmed_temporary.empty());
  EXPECT_EQ(readFileBytes(unconfirmed_temporary), Bytes{'x'});
}

void onTestSignal(int) {}

// Writes into a pipe come back short when a signal interrupts them after some bytes went
// through: the rest must follow from where the write stopped, every byte once and in order.
TEST(WriteAllTest, ShortWritesResumeWhereTheyStopped) {
  struct sigaction action {
  }, saved{};
  action.sa_handler = onTestSignal;  // no SA_RESTART: a write in progress returns short
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  Bytes data = patternImage(std::size_t{8} << 20);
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
  TempDir dir;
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
  const Bytes out = readFileBytes(dir.file("out.bin"));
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
  TempDir dir;
  bool exists = false;
  const int fd = platform::createNewFile(dir.file("out.bin").c_str(), nullptr, exists);
  ASSERT_GE(fd, 0);
  {
    using platform::system_calls;
    const Replaced<decltype(system_calls.write)> writes(system_calls.write, oneByteWrite);
    const Replaced<decltype(system_calls.pwrite)> pwrites(system_calls.pwrite, oneBytePwrite);
    EXPECT_TRUE(writeAll(fd, "abc", 3));
    EXPECT_TRUE(writeAllAt(fd, 5, "xyz", 3));
  }
  (void)platform::closeFile(fd);
  EXPECT_EQ(readFileBytes(dir.file("out.bin")), (Bytes{'a', 'b', 'c', 0, 0, 'x', 'y', 'z'}));
}

}  // namespace
}  // namespace pellucor::test
