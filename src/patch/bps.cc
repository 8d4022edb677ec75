// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "patch/bps.h"

#include <cstddef>

#include "rom/crc32.h"

namespace pellucor {
namespace {

// The actions, in the low two bits of an action's number. SourceCopy, which takes bytes from
// elsewhere in the source, buys nothing for a change made in place, so it is never written.
enum BpsAction : std::uint8_t { kSourceRead = 0, kTargetRead = 1, kTargetCopy = 3 };

// A run of one byte shorter than this costs less as TargetRead bytes than as a TargetCopy, which
// takes an action, an offset and a TargetRead to resume after it.
constexpr std::size_t kShortestCopiedRun = 4;

// The format's variable-length number: seven bits a byte, the last byte flagged by its top bit,
// and each further byte standing for one more than it would alone, so no number has two forms.
void putNumber(std::vector<std::uint8_t>& out, std::uint64_t number) {
  for (;;) {
    const auto low = static_cast<std::uint8_t>(number & 0x7F);
    number >>= 7;
    if (number == 0) {
      out.push_back(static_cast<std::uint8_t>(0x80 | low));
      return;
    }
    out.push_back(low);
    --number;
  }
}

void putAction(std::vector<std::uint8_t>& out, BpsAction action, std::size_t length) {
  putNumber(out, (static_cast<std::uint64_t>(length - 1) << 2) | action);
}

void putLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
  }
}

// The TargetRead bytes not yet written, from `start` on.
struct PendingRead {
  std::size_t start = 0;
  std::size_t length = 0;
};

void flush(std::vector<std::uint8_t>& out, PendingRead& read, const SplitBytes& target) {
  if (read.length == 0) return;
  putAction(out, kTargetRead, read.length);
  for (std::size_t i = 0; i < read.length; ++i) out.push_back(target[read.start + i]);
  read.length = 0;
}

}  // namespace

std::vector<std::uint8_t> bpsPatch(const SplitBytes& source, const SplitBytes& target) {
  std::vector<std::uint8_t> out = {'B', 'P', 'S', '1'};
  putNumber(out, source.size());
  putNumber(out, target.size());
  putNumber(out, 0);  // no metadata

  PendingRead read;
  std::size_t copied_to = 0;  // where the last TargetCopy ended, which its offset counts from
  std::size_t at = 0;
  while (at < target.size()) {
    const std::size_t same = sameBytesFrom(source, target, at);
    if (same != 0) {
      flush(out, read, target);
      putAction(out, kSourceRead, same);
      at += same;
      continue;
    }
    std::size_t run = 0;
    if (at != 0) {
      const std::uint8_t before = target[at - 1];
      while (at + run < target.size() && target[at + run] == before) ++run;
    }
    if (run >= kShortestCopiedRun) {
      flush(out, read, target);
      putAction(out, kTargetCopy, run);
      // Signed, relative to where the last copy ended: the magnitude shifted left, the sign in
      // the lowest bit.
      const std::size_t from = at - 1;
      putNumber(out, from >= copied_to
                         ? static_cast<std::uint64_t>(from - copied_to) << 1
                         : (static_cast<std::uint64_t>(copied_to - from) << 1) | 1);
      copied_to = from + run;
      at += run;
      continue;
    }
    if (read.length == 0) read.start = at;
    ++read.length;
    ++at;
  }
  flush(out, read, target);

  putLittleEndian32(out, crc32Of(source));
  putLittleEndian32(out, crc32Of(target));
  putLittleEndian32(out, crc32(0, out.data(), out.size()));
  return out;
}

}  // namespace pellucor
