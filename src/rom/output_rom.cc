#include "rom/output_rom.h"

#include <memory>

#include "rom/platform.h"

namespace pellucor {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

// Copies `from` from `at` to its end, to `to` at its current position, through a buffer.
bool copyThroughBuffer(int from, int to, std::uint64_t at) {
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
  for (;;) {
    const long long n = platform::readAt(from, buffer.get(), kChunk, at);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(to, buffer.get(), static_cast<std::size_t>(n))) return false;
    at += static_cast<std::uint64_t>(n);
  }
}

// Copies the whole of `from`, from its first byte, to `to` at its current position. The kernel
// copies file to file where it can, as cp does, so the data never passes through this process;
// elsewhere the rest goes through a buffer, from where the kernel stopped.
bool copyContent(int from, int to) {
  std::uint64_t at = 0;
  switch (platform::copyInKernel(from, to, &at)) {
    case platform::KernelCopy::kDone:
      return true;
    case platform::KernelCopy::kFailed:
      return false;
    case platform::KernelCopy::kUnsupported:
      break;
  }
  return copyThroughBuffer(from, to, at);
}

}  // namespace

bool writePatchedImage(int from, int to, const RomTables& tables) {
  if (!copyContent(from, to)) return false;
  for (const RomBlock& block : tables.blocks) {
    if (!writeAllAt(to, block.layout->offset, block.bytes.data(), block.bytes.size())) {
      return false;
    }
  }
  return true;
}

OutputStatus writeOutputRom(const InputImage& input, const char* output_name,
                            const RomTables& tables) {
  const int from = fileno(input.file.get());
  return writeOutputFile(output_name, input.id,
                         [&](int to) { return writePatchedImage(from, to, tables); });
}

}  // namespace pellucor
