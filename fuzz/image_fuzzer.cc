// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Any bytes as the input image: the load, both guides, the patched copy and the soft patches,
// all in memory.
//
// The checks are properties a player could state without reading the code: the guide's shape,
// what the copy may differ in, and where the two guides may differ.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/output_rom.h"
#include "guide/guide_change.h"
#include "guide/guide_text.h"
#include "guide/name_tables.h"
#include "patch/bps.h"
#include "patch/ips.h"
#include "patch/split_bytes.h"
#include "patch_decoder.h"
#include "platform/output_file.h"
#include "rom/block_map.h"
#include "rom/patched_image.h"
#include "rom/rom_tables.h"

namespace {

using pellucor::kBlockMap;

// Unlike an assert, this check also works in builds that define NDEBUG. The abort is what tells
// the fuzzer that the current input broke a property, so a check must hold for any input, however
// short or malformed.
void require(bool ok, const char* what) {
  if (!ok) {
    (void)std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

// ---- The guide's line formats -------------------------------------------------------------

// One piece of a line format: literal text, a name from a table (or a "0xNN" code), or a decimal
// number in a range. A width right-aligns the field in at least that many columns.
struct Piece {
  // The kind decides which of the fields below matches() reads; the helper functions fill the rest
  // with empty or zero values.
  enum Kind : std::uint8_t { kText, kName, kNumber } kind;
  std::string text;                       // kText
  // Borrowed, not owned: the table must outlive the piece, which is why checkGuide keeps its name
  // lists in static storage.
  const std::vector<std::string>* names;  // kName
  // Both ends belong to the range.
  int low, high;                          // kNumber
  // Zero means no alignment. A field longer than the width is still accepted, without padding, so
  // the width is a minimum and not a limit.
  std::size_t width;
};

Piece text(std::string t) { return {Piece::kText, std::move(t), nullptr, 0, 0, 0}; }
Piece name(const std::vector<std::string>& n, std::size_t width = 0) {
  return {Piece::kName, "", &n, 0, 0, width};
}
Piece number(int low, int high, std::size_t width = 0) {
  return {Piece::kNumber, "", nullptr, low, high, width};
}

// Copies the table's entries in order into strings of their own, so that the matcher can compare
// by length without caring about the table's fixed entry size.
template <std::size_t N, std::size_t W>
std::vector<std::string> namesOf(const pellucor::NameTable<N, W>& table) {
  std::vector<std::string> names;
  for (const auto& entry : table.text) names.emplace_back(entry);  // each entry is terminated
  return names;
}

// Accepts exactly two upper-case hex digits after a lower-case "0x": "0x1F" passes, "0x1f" and a
// cut-off "0x1" do not. The length test comes before the digits are indexed, and `at` may equal
// the string's size but not exceed it.
bool isHexCode(const std::string& s, std::size_t at) {
  auto upperHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return s.compare(at, 2, "0x") == 0 && at + 4 <= s.size() && upperHex(s[at + 2]) &&
         upperHex(s[at + 3]);
}

// Declared ahead because matchField and matches call each other: each piece that fits hands the
// rest of the line to the next piece.
bool matches(const std::string& line, std::size_t at, const std::vector<Piece>& format,
             std::size_t k);

// Tries `field` as the text of piece k, right-aligned to its width, at `at`.
bool matchField(const std::string& line, std::size_t at, const std::vector<Piece>& format,
                std::size_t k, std::string_view field) {
  // A three-column field holding "45" needs one space before it; "145" needs none. Computing the
  // difference only when the field is shorter keeps the unsigned subtraction from wrapping.
  const std::size_t pad = field.size() < format[k].width ? format[k].width - field.size() : 0;
  for (std::size_t i = 0; i < pad; ++i, ++at) {
    if (at >= line.size() || line[at] != ' ') return false;
  }
  // Succeeds only if the remaining pieces match as well, so a false result may mean that this
  // candidate fitted but left a rest that does not.
  return line.compare(at, field.size(), field) == 0 &&
         matches(line, at + field.size(), format, k + 1);
}

// Whether line[at..] matches format[k..] to the end of the line. Names may share prefixes
// ("Charlock B1", "Charlock Castle"), so every candidate is tried.
bool matches(const std::string& line, std::size_t at, const std::vector<Piece>& format,
             std::size_t k) {
  // Running out of pieces is a match only at the line's end, so trailing characters are rejected.
  if (k == format.size()) return at == line.size();
  const Piece& piece = format[k];
  switch (piece.kind) {
    case Piece::kText:
      return line.compare(at, piece.text.size(), piece.text) == 0 &&
             matches(line, at + piece.text.size(), format, k + 1);
    case Piece::kName: {
      for (const std::string& n : *piece.names) {
        if (matchField(line, at, format, k, n)) return true;
      }
      // The spaces are skipped just to find the code. matchField then starts again from `at` and
      // demands the exact padding, so surplus or absent spaces still fail.
      std::size_t code_at = at;
      while (code_at < line.size() && line[code_at] == ' ') ++code_at;
      return isHexCode(line, code_at) &&
             matchField(line, at, format, k, std::string_view(line).substr(code_at, 4));
    }
    case Piece::kNumber: {
      // Finds the field in three steps: padding, an optional minus sign, then digits. For "  7" at
      // column 0 the field is "7", starting at column 2, and matchField checks that a width of 3
      // gives those two spaces.
      std::size_t end = at;
      while (end < line.size() && line[end] == ' ') ++end;
      const std::size_t digits_at = end;
      if (end < line.size() && line[end] == '-') ++end;
      while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
      const std::string field = line.substr(digits_at, end - digits_at);
      // Four characters are enough for the widest value in use, "-128". The limit also keeps
      // strtol far from overflow, whatever the length of the digit run.
      if (field.empty() || field == "-" || field.size() > 4) return false;
      const long value = std::strtol(field.c_str(), nullptr, 10);
      // The canonical spelling only: no leading zeros, no "-0".
      return value >= piece.low && value <= piece.high && std::to_string(value) == field &&
             matchField(line, at, format, k, field);
    }
  }
  // Reached only if the kind is none of the three enumerators, since each case returns.
  return false;
}

// Each line end closes a line, so "a\n\n" gives "a" and an empty line. Text after the last line
// end, as in "a\nb", fails the requirement; an empty text passes with no lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  require(start == text.size(), "the guide ends with a line end");
  return lines;
}

// The four sections hold 31 + 14 + 20 + 41 = 106 lines, and each adds a heading and a closing
// empty line: 106 + 8 = 114.
constexpr std::size_t kGuideLines = 114;
constexpr std::size_t kEnemyStatsSection = 3;
// Counted from 0: the first three sections take 33 + 16 + 22 = 71 lines, then come the heading at
// 71 and the column header at 72. It must move with any change to the section sizes.
constexpr std::size_t kEnemyStatsFirst = 73;  // the line of enemy 0's statistics

// Walks the lines once with a single index. The total is checked first, because the walk indexes
// the lines without further bounds checks and relies on the section counts adding up to it.
void checkGuide(const std::vector<std::string>& lines) {
  static const std::vector<std::string> maps = namesOf(pellucor::MapNames);
  static const std::vector<std::string> items = namesOf(pellucor::ItemNames);
  static const std::vector<std::string> enemies = namesOf(pellucor::EnemyNames);
  static const std::vector<std::string> zones = namesOf(pellucor::ZoneNames);
  static const std::vector<std::string> places = namesOf(pellucor::OverworldPlaceNames);
  static const std::vector<Piece> treasure = {name(maps), text(" ("),        number(-128, 127),
                                              text(", "), number(-128, 127), text(") = "),
                                              name(items)};
  static const std::vector<Piece> swap = {text("["), name(places), text("] -> "), name(places)};
  static const std::vector<Piece> zone = {text("["),  name(zones),   text("] = "), name(enemies),
                                          text(", "), name(enemies), text(", "),   name(enemies),
                                          text(", "), name(enemies), text(", "),   name(enemies)};
  static const std::vector<Piece> stats = {
      name(enemies, 16), text(": "), number(0, 255, 3), text(" "), number(0, 255, 3), text(" "),
      number(0, 255, 3), text(" "),  number(0, 255, 3), text(" "), number(0, 255, 3)};

  require(lines.size() == kGuideLines, "the guide has 114 lines");
  struct Section {
    const char* heading;
    std::size_t count;
    const std::vector<Piece>* format;
  };
  const Section sections[] = {{"TREASURES:", 31, &treasure},
                              {"OVERWORLD SWAPS:", 14, &swap},
                              {"ENEMY ZONES:", 20, &zone},
                              {"ENEMY STATS:", 41, &stats}};
  std::size_t at = 0;
  for (const Section& section : sections) {
    require(lines[at++] == section.heading, "a section starts with its heading");
    std::size_t count = section.count;
    // The count of 41 includes the column header, which is checked here as fixed text, leaving 40
    // enemy rows for the format. The section is recognised by the address of its format.
    if (section.format == &stats) {
      require(lines[at++] == "            NAME:  HP STR DEF  XP  GP", "the stats header");
      --count;
    }
    for (std::size_t i = 0; i < count; ++i, ++at) {
      if (!matches(lines[at], 0, *section.format, 0)) {
        (void)std::fprintf(stderr, "line %zu: \"%s\"\n", at + 1, lines[at].c_str());
        require(false, "every line matches its section's format");
      }
    }
    require(lines[at++].empty(), "a section ends with an empty line");
  }
}

// ---- Files in memory ----------------------------------------------------------------------

int memoryFile(const char* label) {
  const int fd = memfd_create(label, MFD_CLOEXEC);
  require(fd >= 0, "memfd_create");
  return fd;
}

std::vector<std::uint8_t> contentOf(int fd) {
  struct stat st {};
  require(fstat(fd, &st) == 0, "fstat");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  // Reading at an absolute offset ignores the file position, which earlier writes may have left at
  // the end. An empty file passes too, with zero bytes asked for and returned.
  require(pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
          "read back");
  return bytes;
}

// The line end has to be the one splitLines cuts at; with "\r\n" each line would keep a "\r" and
// match no format.
std::string render(const pellucor::RomTables& tables) { return pellucor::guideText(tables, "\n"); }

// The end is exclusive: a block at 10 with end 20 holds 10 to 19.
bool inBlock(std::uint64_t offset) {
  for (const auto& block : kBlockMap) {
    if (offset >= block.offset && offset < block.end()) return true;
  }
  return false;
}

}  // namespace

// Runs the load, patch and copy in order, then compares the results with the raw input bytes
// instead of with one another alone. The input descriptor stays open until the copy has been
// written from it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int input = memoryFile("image");
  require(pellucor::writeAll(input, data, size), "write the input");
  pellucor::InputImage image;
  image.fd = input;
  pellucor::RomTables tables;
  require(pellucor::loadRomTables(image, tables), "the load reads the image");
  image.fd = -1;  // closed below
  // Kept before the patch changes the tables in place; the row comparison and the byte checks
  // below both need the unpatched state.
  const pellucor::RomTables loaded = tables;
  const std::vector<std::string> original = splitLines(render(tables));
  checkGuide(original);

  pellucor::applyFixedPatch(tables);
  const std::vector<std::string> patched = splitLines(render(tables));
  checkGuide(patched);
  const std::vector<pellucor::GuideSection> after = pellucor::guideSections(tables);
  const std::vector<std::vector<pellucor::RowChange>> changes =
      pellucor::guideChanges(pellucor::guideSections(loaded), after);
  require(changes.size() == after.size(), "every section is compared");
  // The patched guide is the first one with the changed rows' lines put in, so the text differs
  // where the changes say and nowhere else.
  std::vector<std::string> expected = original;
  for (std::size_t s = 0; s < changes.size(); ++s) {
    for (const pellucor::RowChange& change : changes[s]) {
      require(s == kEnemyStatsSection && change.row == pellucor::kPatchedEnemy,
              "the patch changes at most enemy 24's row");
      require(!change.cells.empty(), "a changed row has a changed cell");
      expected[kEnemyStatsFirst + change.row] = after[s].rows[change.row].line;
    }
  }
  require(patched == expected, "the guides differ only in the changed rows' lines");

  const int output = memoryFile("copy");
  require(pellucor::writePatchedImage(input, output, tables) == pellucor::OutputStatus::kWritten,
          "the copy is written");
  require(pellucor::patchedImage(data, size, tables) == contentOf(output),
          "the copy in memory is the copy on disk");
  const std::vector<std::uint8_t> copy = contentOf(output);
  close(output);
  close(input);

  const auto& zones = kBlockMap[pellucor::kEnemyZones];
  // A short input is extended: an empty one gives a copy that ends exactly where the zones end.
  require(copy.size() == (size >= zones.end() ? size : zones.end()),
          "the copy has the input's length, or ends where the enemy zones end");
  for (std::size_t i = 0; i < copy.size(); ++i) {
    if (!inBlock(i)) {
      // Positions past the input's end must be zero, so the filling between blocks is checked as
      // well.
      require(copy[i] == (i < size ? data[i] : 0), "outside the blocks the copy is the input");
    }
  }
  for (std::size_t b = 0; b < pellucor::kBlockCount; ++b) {
    const auto& block = kBlockMap[b];
    for (std::size_t j = 0; j < block.size(); ++j) {
      const std::size_t at = static_cast<std::size_t>(block.offset) + j;
      // The min keeps the unsigned subtraction from wrapping when the block starts past the input.
      // With size 100, an offset of 90 leaves j from 0 to 9 in the input, and an offset of 120
      // leaves none.
      const std::uint8_t was =
          j < size - std::min<std::size_t>(size, block.offset) ? data[at] : std::uint8_t{0};
      require(loaded.blocks[b].bytes[j] == was, "the load holds the input's bytes, or zero");
      const bool patched_byte = b == pellucor::kEnemies &&
                                j >= pellucor::kPatchedEnemy * block.record_size &&
                                j < pellucor::kPatchedEnemy * block.record_size + 8;
      if (patched_byte) {
        // The patched range starts at a multiple of the record size, so the remainder is the
        // position within the record, 0 to 7.
        require(copy[at] == pellucor::kPatchedEnemyBytes[j % block.record_size],
                "enemy 24's first eight bytes are the patch");
      } else {
        require(copy[at] == was, "inside the blocks the copy holds the loaded bytes");
      }
    }
  }

  // Each soft patch of the pair, applied as a patcher applies it, makes the copy. The input is
  // handed over as the page holds it, its first bytes kept aside from the rest.
  const std::size_t kept = pellucor::patchedPrefixSize(size);
  // The two parts must join without a gap or overlap, and `kept` must not exceed `size`, or the
  // second length would wrap.
  const pellucor::SplitBytes source{{data, kept}, {data + kept, size - kept}};
  const std::vector<std::uint8_t> bps = pellucor::bpsPatch(source, pellucor::wholeBytes(copy));
  std::vector<std::uint8_t> ips;
  require(pellucor::ipsPatch(source, pellucor::wholeBytes(copy), ips),
          "the tool's pair lies within IPS's domain");
  const std::vector<std::uint8_t> input_bytes(data, data + size);
  std::vector<std::uint8_t> made;
  std::string why;
  require(pellucor::test::applyBps(input_bytes, bps, made, why) && made == copy,
          "the BPS patch makes the copy");
  require(pellucor::test::applyIps(input_bytes, ips, made, why) && made == copy,
          "the IPS patch makes the copy");
  // The bound covers short inputs too, where the patch also has to describe the zeros that extend
  // the copy.
  require(bps.size() <= 1024 && ips.size() <= 1024, "each patch is at most 1 KiB");
  return 0;
}
