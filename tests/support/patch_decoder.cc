// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "patch_decoder.h"

#include <cstddef>

#include "rom/crc32.h"

namespace pellucor::test {
namespace {

// Reads a patch front to back; any read past its end sets `overrun` and gives zeros.
struct Reader {
  const PatchBytes& bytes;
  std::size_t at = 0;
  bool overrun = false;

  std::uint8_t byte() {
    if (at >= bytes.size()) {
      overrun = true;
      return 0;
    }
    return bytes[at++];
  }
  std::uint64_t bigEndian(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | byte();
    return value;
  }
  std::uint32_t littleEndian32() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{byte()} << shift;
    return value;
  }
  // BPS's number: seven bits a byte, least significant first, the last byte's top bit set, and
  // each byte after the first adding one more of its weight.
  std::uint64_t bpsNumber() {
    std::uint64_t data = 0, shift = 1;
    for (int i = 0; i < 10; ++i) {
      const std::uint8_t x = byte();
      data += (x & 0x7Fu) * shift;
      if ((x & 0x80u) != 0) return data;
      shift <<= 7;
      data += shift;
    }
    overrun = true;  // longer than any 64-bit number
    return 0;
  }
};

bool fail(std::string& why, const std::string& what) {
  why = what;
  return false;
}

}  // namespace

bool applyBps(const PatchBytes& source, const PatchBytes& patch, PatchBytes& target,
              std::string& why) {
  target.clear();
  constexpr std::size_t kFooter = 12;
  if (patch.size() < 4 + kFooter) return fail(why, "shorter than a header and a footer");
  Reader in{patch};
  if (in.byte() != 'B' || in.byte() != 'P' || in.byte() != 'S' || in.byte() != '1') {
    return fail(why, "no BPS1 signature");
  }
  const std::uint64_t source_size = in.bpsNumber();
  const std::uint64_t target_size = in.bpsNumber();
  const std::uint64_t metadata_size = in.bpsNumber();
  if (in.overrun || metadata_size > patch.size()) return fail(why, "header cut short");
  in.at += static_cast<std::size_t>(metadata_size);
  if (source_size != source.size()) return fail(why, "source size differs");
  if (target_size > (std::uint64_t{1} << 32)) return fail(why, "target size too large");
  target.assign(static_cast<std::size_t>(target_size), 0);

  const std::size_t actions_end = patch.size() - kFooter;
  std::uint64_t output = 0, source_relative = 0, target_relative = 0;
  while (in.at < actions_end) {
    const std::uint64_t data = in.bpsNumber();
    const std::uint64_t command = data & 3;
    const std::uint64_t length = (data >> 2) + 1;
    if (in.overrun || length > target_size - output) return fail(why, "action past the target");
    if (command == 0) {  // SourceRead: the source's bytes at the same offset
      if (output + length > source.size()) return fail(why, "SourceRead past the source");
      for (std::uint64_t i = 0; i < length; ++i, ++output) target[output] = source[output];
    } else if (command == 1) {  // TargetRead: bytes from the patch
      for (std::uint64_t i = 0; i < length; ++i) target[output++] = in.byte();
      if (in.at > actions_end) return fail(why, "TargetRead into the footer");
    } else {  // SourceCopy or TargetCopy: from a signed offset relative to the last copy's end
      const std::uint64_t offset = in.bpsNumber();
      std::uint64_t& relative = command == 2 ? source_relative : target_relative;
      const std::uint64_t magnitude = offset >> 1;
      if ((offset & 1) != 0) {
        if (magnitude > relative) return fail(why, "copy before the start");
        relative -= magnitude;
      } else {
        relative += magnitude;
      }
      for (std::uint64_t i = 0; i < length; ++i, ++output, ++relative) {
        if (command == 2) {
          if (relative >= source.size()) return fail(why, "SourceCopy past the source");
          target[output] = source[relative];
        } else {
          // Bytes written by this very copy may be read again: a run repeats itself.
          if (relative >= output) return fail(why, "TargetCopy of bytes not yet written");
          target[output] = target[relative];
        }
      }
    }
    if (in.overrun) return fail(why, "action cut short");
  }
  if (in.at != actions_end) return fail(why, "actions run into the footer");
  if (output != target_size) return fail(why, "actions end before the target does");
  const std::uint32_t source_crc = in.littleEndian32();
  const std::uint32_t target_crc = in.littleEndian32();
  const std::uint32_t patch_crc = in.littleEndian32();
  if (source_crc != crc32(0, source.data(), source.size())) {
    return fail(why, "source CRC-32 differs: another image");
  }
  if (target_crc != crc32(0, target.data(), target.size())) return fail(why, "target CRC-32 differs");
  if (patch_crc != crc32(0, patch.data(), patch.size() - 4)) return fail(why, "patch CRC-32 differs");
  return true;
}

namespace {

// Walks the IPS patch's records, handing each to `record(offset, length, run, byte_at)` where
// `run` tells a run record (whose one byte is at `byte_at`) from plain bytes (from `byte_at` on).
template <typename Record>
bool walkIps(const PatchBytes& patch, std::string& why, Record record) {
  Reader in{patch};
  for (const char c : {'P', 'A', 'T', 'C', 'H'}) {
    if (in.byte() != static_cast<std::uint8_t>(c)) return fail(why, "no PATCH signature");
  }
  for (;;) {
    const auto offset = static_cast<std::uint32_t>(in.bigEndian(3));
    if (in.overrun) return fail(why, "no EOF");
    if (offset == 0x454F46) break;  // "EOF"
    std::uint64_t length = in.bigEndian(2);
    const bool run = length == 0;
    if (run) length = in.bigEndian(2);
    const std::size_t data = in.at;
    in.at += run ? 1 : static_cast<std::size_t>(length);
    if (in.at > patch.size()) return fail(why, "record cut short");
    record(offset, static_cast<std::size_t>(length), run, data);
  }
  if (in.at != patch.size()) return fail(why, "bytes after EOF");
  return true;
}

}  // namespace

bool applyIps(const PatchBytes& source, const PatchBytes& patch, PatchBytes& target,
              std::string& why) {
  target = source;
  std::vector<bool> written(source.size(), true);
  const bool read = walkIps(patch, why, [&](std::uint32_t offset, std::size_t length, bool run,
                                            std::size_t data) {
    if (offset + length > target.size()) {
      target.resize(offset + length, 0);
      written.resize(offset + length, false);
    }
    for (std::size_t i = 0; i < length; ++i) {
      target[offset + i] = patch[run ? data : data + i];
      written[offset + i] = true;
    }
  });
  if (!read) return false;
  for (std::size_t i = source.size(); i < target.size(); ++i) {
    if (!written[i]) return fail(why, "a gap past the source's end that no record writes");
  }
  return true;
}

}  // namespace pellucor::test
