// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// A byte string held in two runs of memory and read as one, so that a caller can hand the
// encoders an image whose first bytes it kept aside before changing them where they lay,
// without a second whole copy.
#ifndef PELLUCOR_PATCH_SPLIT_BYTES_H_
#define PELLUCOR_PATCH_SPLIT_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellucor {

// `size` bytes at `data`.
struct ByteRun {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The bytes of `head` followed by those of `tail`. A string held whole is its head alone.
struct SplitBytes {
  ByteRun head;
  ByteRun tail;

  std::size_t size() const { return head.size + tail.size; }
  // The byte at `at`, which is below size().
  std::uint8_t operator[](std::size_t at) const {
    return at < head.size ? head.data[at] : tail.data[at - head.size];
  }
  // The bytes from `at` (below size()) to the end of the run that holds it.
  ByteRun from(std::size_t at) const {
    return at < head.size ? ByteRun{head.data + at, head.size - at}
                          : ByteRun{tail.data + (at - head.size), size() - at};
  }
};

// The bytes of `whole`, held in one run.
inline SplitBytes wholeBytes(const std::vector<std::uint8_t>& whole) {
  return {{whole.data(), whole.size()}, {}};
}

// The CRC-32 of all the bytes.
std::uint32_t crc32Of(const SplitBytes& bytes);

// How many bytes from `at` on are the same in `a` and `b`, up to the shorter one's end (0
// from there on).
std::size_t sameBytesFrom(const SplitBytes& a, const SplitBytes& b, std::size_t at);

}  // namespace pellucor

#endif  // PELLUCOR_PATCH_SPLIT_BYTES_H_
