// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "files/input_image.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"

namespace pellucor {

InputImage::~InputImage() { close(); }

void InputImage::close() {
  // Open for reading only, so the close has nothing to report.
  if (fd >= 0) (void)platform::closeFile(fd);
  fd = -1;
}

bool openInputImage(const char* path, InputImage& image) {
  const int fd = platform::openForReading(path);
  if (fd < 0) return false;
  FileId id;
  platform::FileKind kind = platform::FileKind::kOther;
  std::uint64_t size = 0;
  if (!platform::describeOpenFile(fd, id, kind, size) || kind != platform::FileKind::kRegular) {
    (void)platform::closeFile(fd);
    return false;
  }
  image.fd = fd;
  image.id = id;
  image.size = size;
  return true;
}

namespace {

// Reads up to `size` bytes of the image at `offset`: the count read, fewer only at its end, or
// -1 when a read failed.
long long readWhole(const InputImage& image, std::uint64_t offset, std::uint8_t* into,
                    std::size_t size) {
  std::size_t got = 0;
  // A read may come back short before the end; only 0 says the end is reached.
  while (got < size) {
    const long long n = platform::readAt(image.fd, into + got, size - got, offset + got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(got);
}

}  // namespace

bool loadRomTables(const InputImage& image, RomTables& tables) {
  return loadRomTables([&](std::uint64_t offset, std::uint8_t* into,
                           std::size_t size) { return readWhole(image, offset, into, size); },
                       tables);
}

namespace {

// Counts the bytes the image holds, reading no further than `limit`; -1 when a read failed.
long long bytesHeld(const InputImage& image, std::uint64_t limit) {
  std::array<std::uint8_t, 4096> buffer;
  std::uint64_t at = 0;
  while (at < limit) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - at));
    const long long n = readWhole(image, at, buffer.data(), want);
    if (n < 0) return -1;
    at += static_cast<std::uint64_t>(n);
    if (static_cast<std::size_t>(n) < want) break;  // the end
  }
  return static_cast<long long>(at);
}

}  // namespace

bool checkImage(const InputImage& image, ImageCheck& check) {
  std::array<std::uint8_t, kInesSignature.size()> head{};
  const long long got = readWhole(image, 0, head.data(), head.size());
  if (got < 0) return false;
  std::uint64_t size = image.size;
  // Files under /proc and /sys have a length of 0 (or of one page) at open, whatever they hold:
  // a length short of the game data is taken from what the reads find, which is what the guides
  // and the copy are made of.
  if (size < kGameDataEnd) {
    const long long held = bytesHeld(image, kGameDataEnd);
    if (held < 0) return false;
    size = static_cast<std::uint64_t>(held);
  }
  check = checkImage(head.data(), static_cast<std::size_t>(got), size);
  return true;
}

}  // namespace pellucor
