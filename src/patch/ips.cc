// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "patch/ips.h"

#include <algorithm>
#include <cstddef>

namespace pellucor {
namespace {

constexpr std::size_t kLongestRecord = 0xFFFF;  // a record's length, or a run's, has two bytes
constexpr std::size_t kRecordHeader = 5;        // its offset and its length
// A run record (8 bytes) and the record that resumes after it (5) cost less than the bytes of a
// run at least this long.
constexpr std::size_t kShortestRun = 14;

void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  }
}

// Whether the target's byte at `at` must be written: it differs, or the source has none there.
bool needed(const SplitBytes& source, const SplitBytes& target, std::size_t at) {
  return at >= source.size() || source[at] != target[at];
}

// Records that write the target's bytes from `begin` to `end` as they are. A piece that would
// start at the end marker's offset starts a byte earlier, rewriting the byte before it.
void putBytes(std::vector<std::uint8_t>& out, const SplitBytes& target, std::size_t begin,
              std::size_t end) {
  for (std::size_t at = begin; at < end;) {
    if (at == kIpsEndMarkerOffset) --at;
    const std::size_t length = std::min(kLongestRecord, end - at);
    putBigEndian(out, at, 3);
    putBigEndian(out, length, 2);
    for (std::size_t i = 0; i < length; ++i) out.push_back(target[at + i]);
    at += length;
  }
}

// Run records that write `byte` from `begin` to `end`.
void putRun(std::vector<std::uint8_t>& out, const SplitBytes& target, std::size_t begin,
            std::size_t end, std::uint8_t byte) {
  for (std::size_t at = begin; at < end;) {
    if (at == kIpsEndMarkerOffset) {
      putBytes(out, target, at, at + 1);
      ++at;
      continue;
    }
    const std::size_t count = std::min(kLongestRecord, end - at);
    putBigEndian(out, at, 3);
    putBigEndian(out, 0, 2);
    putBigEndian(out, count, 2);
    out.push_back(byte);
    at += count;
  }
}

// The records for the stretch from `begin` to `end`: its long runs of one byte as run records,
// the rest as bytes.
void putStretch(std::vector<std::uint8_t>& out, const SplitBytes& target, std::size_t begin,
                std::size_t end) {
  std::size_t plain = begin;  // the bytes from here to `at` are not yet written
  std::size_t at = begin;
  while (at < end) {
    const std::uint8_t byte = target[at];
    std::size_t run = 1;
    while (at + run < end && target[at + run] == byte) ++run;
    if (run >= kShortestRun) {
      putBytes(out, target, plain, at);
      putRun(out, target, at, at + run, byte);
      plain = at + run;
    }
    at += run;
  }
  putBytes(out, target, plain, end);
}

}  // namespace

bool ipsPatch(const SplitBytes& source, const SplitBytes& target,
              std::vector<std::uint8_t>& patch) {
  patch.clear();
  const std::size_t size = target.size();
  if (size < source.size()) return false;
  // No byte to write at or past the limit: none past the source's end, and none that differs.
  if (size > source.size() && size > kIpsOffsetLimit) return false;
  if (size > kIpsOffsetLimit &&
      sameBytesFrom(source, target, kIpsOffsetLimit) != size - kIpsOffsetLimit) {
    return false;
  }

  patch = {'P', 'A', 'T', 'C', 'H'};
  std::size_t at = 0;
  while (at < size) {
    at += sameBytesFrom(source, target, at);
    if (at == size) break;
    // A stretch of bytes to write, which takes in a few equal bytes rather than start a new
    // record after them.
    std::size_t end = at;
    for (;;) {
      while (end < size && needed(source, target, end)) ++end;
      if (end == size) break;
      const std::size_t same = sameBytesFrom(source, target, end);
      if (end + same == size || same > kRecordHeader) break;
      end += same;
    }
    putStretch(patch, target, at, end);
    at = end;
  }
  patch.insert(patch.end(), {'E', 'O', 'F'});
  return true;
}

}  // namespace pellucor
