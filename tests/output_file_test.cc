// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "no_memory.h"
#include "output_file_fixture.h"
#include "platform/platform.h"
#include "system_faults.h"
#include "temp_dir.h"
#include "test_image.h"

namespace pellucor::test {
namespace {

TEST_F(OutputFileTest, CompleteFillReplacesTheFile) {
  ASSERT_EQ(write(writeNew), OutputStatus::kWritten);
  EXPECT_EQ(readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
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
  EXPECT_EQ(write([&](int fd) {
              (void)writeNew(fd);
              removePendingOutput();
              return OutputStatus::kWritten;
            }),
            OutputStatus::kWriteFailed);
  expectEarlierFileKept();
  removePendingOutput();  // nothing pending any more: removes nothing
  expectEarlierFileKept();
}

// Whichever call of the write fails, nothing is written: the earlier file stays, no temporary is
// left, and the output reports the failure. The next output goes as usual.
TEST_F(OutputFileTest, FailedCallLeavesTheEarlierFile) {
  struct Case {
    const char* what;
    Call call;
    OutputStatus status;
    bool filled;
  };
  const Case cases[] = {
      {"the temporary cannot be made", Call::kCreate, OutputStatus::kOpenFailed, false},
      {"a write fails", Call::kWrite, OutputStatus::kWriteFailed, true},
      {"the sync fails", Call::kSync, OutputStatus::kWriteFailed, true},
      {"the close fails", Call::kClose, OutputStatus::kWriteFailed, true},
      {"the rename fails", Call::kRename, OutputStatus::kWriteFailed, true},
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
      const Fault fault(c.call, 1);
      status = write(fill);
      EXPECT_GE(fault.calls(), 1);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(filled, c.filled);
    expectEarlierFileKept();
  }
  ASSERT_EQ(write(writeNew), OutputStatus::kWritten);
  EXPECT_EQ(readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
}

// Another program has just made a file at every name the temporary tries: after its hundred
// tries the output cannot be made, and every file of the others stays, also when a signal
// handler removes what it finds noted afterwards.
TEST_F(OutputFileTest, TemporaryNamesTakenByOthers) {
  Names taken;
  const OutputStatus status = [&] {
    const Fault watch(Call::kCreate, [&taken](const std::string& path) {
      ASSERT_TRUE(writeFileBytes(path, {'x'}));
      taken.push_back(path);
    });
    return write(writeNew);
  }();
  EXPECT_EQ(status, OutputStatus::kOpenFailed);
  EXPECT_EQ(taken.size(), 100u);
  removePendingOutput();
  for (const std::string& path : taken) {
    EXPECT_EQ(readFileBytes(path), Bytes{'x'}) << path;
  }
  EXPECT_EQ(readFileBytes(dir_.file("out.txt")), (Bytes{'o', 'l', 'd'}));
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
      const Fault watch(Call::kCreate, [&temporary](const std::string& path) { temporary = path; });
      const Fault removal(Call::kRemove, [](const std::string&) {});
      EXPECT_EQ(write([completes](int fd) {
                  return completes ? writeNew(fd) : OutputStatus::kWriteFailed;
                }),
                completes ? OutputStatus::kWritten : OutputStatus::kWriteFailed);
      removals = removal.calls();
    }
    EXPECT_EQ(removals, completes ? 0 : 1);
    ASSERT_FALSE(temporary.empty());
    ASSERT_TRUE(writeFileBytes(temporary, {'x'}));
    removePendingOutput();
    EXPECT_EQ(readFileBytes(temporary), Bytes{'x'});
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
  EXPECT_EQ(readFileBytes(name), (Bytes{'n', 'e', 'w'}));
}

// A temporary that is an hour old to the second is not over an hour old: it stays.
TEST_F(OutputFileTest, TemporaryOfExactlyAnHourStays) {
  namespace fs = std::filesystem;
  using std::chrono::floor;
  using std::chrono::seconds;
  const std::string path = dir_.file(".out.txt.123.abc.0.tmp");
  // The sweep reads the clock in whole seconds: a try counts when it falls within the second the
  // file's time was set by.
  for (int attempt = 0; attempt < 10; ++attempt) {
    ASSERT_TRUE(writeFileBytes(path, {'x'}));
    const auto second = floor<seconds>(fs::file_time_type::clock::now());
    fs::last_write_time(path, second - std::chrono::hours(1));
    ASSERT_EQ(write(writeNew), OutputStatus::kWritten);
    if (floor<seconds>(fs::file_time_type::clock::now()) != second) continue;
    EXPECT_TRUE(fs::exists(path)) << "a temporary of exactly an hour was taken for a dead one";
    return;
  }
  GTEST_SKIP() << "no try fell within one second";
}

// Named by the clock as well: one process's first tries at moments apart differ, so that a run
// under a process id used before (a container's first process is always 1) does not meet, at
// each first try, the temporaries that killed runs left.
TEST_F(OutputFileTest, TemporaryNamesDifferFromMomentToMoment) {
  Names tried;
  {
    const Fault watch(Call::kCreate, [&tried](const std::string& path) { tried.push_back(path); });
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_EQ(write(writeNew), OutputStatus::kWritten);
    }
  }
  ASSERT_EQ(tried.size(), 5u);
  std::sort(tried.begin(), tried.end());
  EXPECT_EQ(std::unique(tried.begin(), tried.end()), tried.end()) << tried[0];
}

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
    const NoMemory no_memory;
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

// A temporary of the output's own naming that is over an hour old was left by a run that was
// killed (no run takes that long): the next write of that output removes it, and leaves
// everything else, a younger temporary, another output's, and names that only look alike.
TEST_F(OutputFileTest, DeadTemporariesOfTheOutputAreRemoved) {
  namespace fs = std::filesystem;
  struct Entry {
    const char* name;
    int age_minutes;
  };
  const Entry removed[] = {
      {".out.txt.123.abc.0.tmp", 120},
      {".out.txt.4194304.ffffff.99.tmp", 61},
  };
  const Entry kept[] = {
      {".out.txt.124.abd.1.tmp", 30},           // its run may still be writing it
      {".other.txt.123.abc.0.tmp", 120},        // another output's
      {".out.txt.tmp", 120},                    // not the tool's naming
      {".out.txt.123.abg.0.tmp", 120},          // no hex number
      {".out.txt.123.abc.tmp", 120},            // a number short
      {".out.txt.123.abc.0.tmp.bak", 120},      // something after it
      {"out.txt.123.abc.0.tmp", 120},           // not hidden
  };
  const auto make = [this](const Entry& entry) {
    const std::string path = dir_.file(entry.name);
    ASSERT_TRUE(writeFileBytes(path, {'x'}));
    fs::last_write_time(path, fs::file_time_type::clock::now() -
                                  std::chrono::minutes(entry.age_minutes));
  };
  for (const Entry& entry : removed) make(entry);
  for (const Entry& entry : kept) make(entry);
  ASSERT_EQ(write(writeNew), OutputStatus::kWritten);
  Names expected = {"in.nes", "out.txt"};
  for (const Entry& entry : kept) expected.push_back(entry.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir_.list(), expected);
  EXPECT_EQ(readFileBytes(dir_.file("out.txt")), (Bytes{'n', 'e', 'w'}));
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

}  // namespace
}  // namespace pellucor::test
