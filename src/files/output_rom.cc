// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "files/output_rom.h"

#include <array>

#include "platform/platform.h"

namespace pellucor {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

// Copies `from` from `at` to its end, to `to` at its current position, through a buffer. Ends
// only at a read that returns 0, which is the one sign of the end that holds everywhere.
OutputStatus copyThroughBuffer(int from, int to, std::uint64_t at) {
  // On the stack: the copy takes no memory from the heap, and the usual case, where the kernel
  // copied everything, is one read of nothing.
  std::array<unsigned char, kChunk> buffer;
  for (;;) {
    const long long n = platform::readAt(from, buffer.data(), buffer.size(), at);
    if (n < 0) return OutputStatus::kReadFailed;
    if (n == 0) return OutputStatus::kWritten;
    if (!writeAll(to, buffer.data(), static_cast<std::size_t>(n))) {
      return OutputStatus::kWriteFailed;
    }
    at += static_cast<std::uint64_t>(n);
  }
}

// Copies the whole of `from`, from its first byte, to `to` at its current position. The kernel
// copies file to file where it can, as cp does, so the data never passes through this process;
// the rest goes through a buffer, from where the kernel stopped.
OutputStatus copyContent(int from, int to) {
  std::uint64_t at = 0;
  platform::copyInKernel(from, to, &at);
  return copyThroughBuffer(from, to, at);
}

}  // namespace

OutputStatus writePatchedImage(int from, int to, const RomTables& tables) {
  const OutputStatus copied = copyContent(from, to);
  if (copied != OutputStatus::kWritten) return copied;
  const bool written =
      writeBlocksBack(tables, [to](std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
        return writeAllAt(to, offset, bytes.data(), bytes.size());
      });
  return written ? OutputStatus::kWritten : OutputStatus::kWriteFailed;
}

OutputStatus writeOutputRom(const InputImage& input, const char* output_name,
                            const RomTables& tables) {
  return writeOutputFile(output_name, input.id,
                         [&](int to) { return writePatchedImage(input.fd, to, tables); });
}

}  // namespace pellucor
