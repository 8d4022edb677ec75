#include "rom/output_rom.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pellucor {

namespace {

// Copies the whole of `from`, from its first byte, to `to` at its current position.
bool copyContent(int from, int to) {
  std::vector<unsigned char> buffer(1 << 16);
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(to, buffer.data(), static_cast<std::size_t>(n))) return false;
    at += n;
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
