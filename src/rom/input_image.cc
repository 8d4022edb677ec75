/*
 * Opens an image, accepting only a regular file, and loads the tables from its front. Once opened,
 * the InputImage owns the descriptor until close or destruction. Each read passes its own offset.
 */
#include "rom/input_image.h"

#include "rom/block_map.h"
#include "rom/platform.h"

namespace pellucor {

InputImage::~InputImage() { close(); }

void InputImage::close() {
  // Open for reading only, so the close has nothing to report.
  if (fd >= 0) (void)platform::closeFile(fd);
  // Lets the destructor run after an explicit close without closing twice.
  fd = -1;
}

bool openInputImage(const char* path, InputImage& image) {
  const int fd = platform::openForReading(path);
  if (fd < 0) return false;
  FileId id;
  platform::FileKind kind = platform::FileKind::kOther;
  if (!platform::describeOpenFile(fd, id, kind) || kind != platform::FileKind::kRegular) {
    (void)platform::closeFile(fd);
    return false;
  }
  // Assigned last, so a failed open leaves `image` unchanged.
  image.fd = fd;
  image.id = id;
  return true;
}

bool readImageHead(const InputImage& image, std::vector<std::uint8_t>& head) {
  head.assign(static_cast<std::size_t>(farthestBlockEnd()), 0);
  std::size_t got = 0;
  while (got < head.size()) {
    const long long n = platform::readAt(image.fd, head.data() + got, head.size() - got, got);
    if (n < 0) return false;
    // End of file: a short image is no failure, and the resize below drops the unread zeros.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  return true;
}

bool loadRomTables(const InputImage& image, RomTables& tables) {
  std::vector<std::uint8_t> head;
  if (!readImageHead(image, head)) return false;
  loadRomTables(head.data(), head.size(), tables);
  return true;
}

}  // namespace pellucor
