#include "rom/output_rom.h"

#include <unistd.h>

#include <cerrno>
#include <memory>

namespace pellucor {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

// Copies `from` from offset `at` to its end, to `to` at its current position, through a buffer.
bool copyThroughBuffer(int from, int to, off_t at) {
  const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunk]);
  for (;;) {
    const ssize_t n = pread(from, buffer.get(), kChunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(to, buffer.get(), static_cast<std::size_t>(n))) return false;
    at += n;
  }
}

// Copies the whole of `from`, from its first byte, to `to` at its current position. The kernel
// copies file to file where it can, as cp does, so the data never passes through this process.
bool copyContent(int from, int to) {
  off_t at = 0;
  for (;;) {
    const ssize_t n = copy_file_range(from, &at, to, nullptr, kChunk * 64, 0);
    if (n > 0) continue;  // `at` has moved on
    if (n == 0) return true;
    if (errno == EINTR) continue;
    // Not for this pair of files (across file systems, not regular files, an older kernel):
    // the rest goes through a buffer, from where the kernel stopped.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      return copyThroughBuffer(from, to, at);
    }
    return false;
  }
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
