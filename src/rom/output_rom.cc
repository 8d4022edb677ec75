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

OutputStatus writeOutputRom(const InputImage& input, const char* output_name,
                            const RomTables& tables) {
  return writeOutputFile(output_name, input.id, [&](int fd) {
    if (!copyContent(fileno(input.file.get()), fd)) return false;
    for (const RomBlock& block : tables.blocks) {
      if (!writeAllAt(fd, block.layout->offset, block.bytes.data(), block.bytes.size())) {
        return false;
      }
    }
    return true;
  });
}

}  // namespace pellucor
