// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The patched copy through the kernel's own copy, whatever that does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "output_rom_fixture.h"
#include "platform/system_calls.h"
#include "system_faults.h"

namespace pellucor::test {
namespace {

using platform::system_calls;

// How the kernel's copy is to go: the bytes it copies in each call (0: it reports the end
// there), then what it does when those run out.
std::vector<long> kernel_steps;
std::size_t kernel_call = 0;
enum class ThenKernel : std::uint8_t {
  kEnds,
  kFails,
  kIsInterrupted
} kernel_then = ThenKernel::kEnds;

ssize_t scriptedCopy(int from, loff_t* at, int to, loff_t* to_at, size_t size, unsigned flags) {
  if (kernel_call < kernel_steps.size()) {
    const long step = kernel_steps[kernel_call++];
    if (step < 0) {
      errno = EINTR;
      return -1;
    }
    return ::copy_file_range(from, at, to, to_at, std::min<size_t>(size, step), flags);
  }
  if (kernel_then == ThenKernel::kFails) {
    errno = EXDEV;
    return -1;
  }
  return 0;
}

// Whatever the kernel does, the copy is whole and ends where the input ends: it reports the end
// too early (some file systems, special files), copies in small pieces, is interrupted, or
// cannot copy between these files.
TEST_F(OutputRomTest, CopyIsWholeWhereverTheKernelStops) {
  Bytes image = patternImage(3 * 65536 + 4321);
  placeBlocks(sampleTables(), image);
  useInput(image);
  struct Case {
    const char* what;
    std::vector<long> steps;  // -1: interrupted
    ThenKernel then;
  };
  const Case cases[] = {
      {"the end reported at once", {0}, ThenKernel::kEnds},
      {"the end reported after a piece", {70000, 0}, ThenKernel::kEnds},
      {"small pieces, interrupted", {1000, -1, 5000, -1, 1}, ThenKernel::kEnds},
      {"no copy between these files", {}, ThenKernel::kFails},
      {"no copy after a piece", {4321}, ThenKernel::kFails},
      {"the whole in one piece", {}, ThenKernel::kEnds},
  };
  const Replaced<decltype(system_calls.copy_file_range)> copies(system_calls.copy_file_range,
                                                                scriptedCopy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kernel_steps = c.steps;
    kernel_call = 0;
    kernel_then = c.then;
    if (c.steps.empty() && c.then == ThenKernel::kEnds) kernel_steps = {1 << 22, 0};
    ASSERT_EQ(writeTo("out.nes"), OutputStatus::kWritten);
    EXPECT_TRUE(readFileBytes(dir_.file("out.nes")) == expectedOutput());
    EXPECT_EQ(kernel_call, kernel_steps.size());
  }
}

}  // namespace
}  // namespace pellucor::test
