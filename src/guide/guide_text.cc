// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "guide/guide_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>

#include "guide/name_tables.h"

namespace pellucor {

namespace {

// ---- The layout: the one description of what the guide says and in what format ---------------
//
// `Out` receives the guide piece by piece:
//   heading(text, title, row_name)   a section's heading line, the title a table shows for it
//                          and what one of its rows is, in words
//   labels({...})          names for the section's columns, where the text has no header line
//   header()               the next line is the section's column header
//   cell(value, width)     a field: a text or a decimal number, right-aligned in `width` columns
//   cell(table, i, width)  a field: the name at `i` of a name table (nameAt), aligned likewise
//   text(literal)          the characters between fields
//   endLine()              the end of a line; alone, the empty line that closes a section
template <typename Out>
void layOutGuide(const RomTables& tables, Out& out) {
  out.heading("TREASURES:", "Treasures", "treasure");
  out.labels({"Map", "X", "Y", "Item"});
  for (std::size_t t = 0; t < kTreasureCount; ++t) {
    const TreasureRecord r = treasureRecord(tables, t);
    out.cell(MapNames, r.map_index);
    out.text(" (");
    out.cell(r.x);
    out.text(", ");
    out.cell(r.y);
    out.text(") = ");
    out.cell(ItemNames, r.item_code);
    out.endLine();
  }
  out.endLine();

  out.heading("OVERWORLD SWAPS:", "Place pairs", "place pair");
  out.labels({"Place", "Paired with"});
  for (std::size_t k = 0; k < kPlaceNameCount; ++k) {
    const std::int32_t v = OverworldSwapTable[k];
    // A position whose value names no place is left out of the list.
    if (v < 0 || static_cast<std::size_t>(v) >= kPlaceNameCount) continue;
    out.text("[");
    out.cell(OverworldPlaceNames, static_cast<int>(k));
    out.text("] -> ");
    out.cell(OverworldPlaceNames, v);
    out.endLine();
  }
  out.endLine();

  out.heading("ENEMY ZONES:", "Enemy zones", "enemy zone");
  out.labels({"Zone", "Enemy 1", "Enemy 2", "Enemy 3", "Enemy 4", "Enemy 5"});
  for (std::size_t z = 0; z < kZoneCount; ++z) {
    const ZoneRecord r = zoneRecord(tables, z);
    out.text("[");
    out.cell(ZoneNames, static_cast<int>(z));
    out.text("] = ");
    for (std::size_t e = 0; e < r.enemies.size(); ++e) {
      if (e != 0) out.text(", ");
      out.cell(EnemyNames, r.enemies[e]);
    }
    out.endLine();
  }
  out.endLine();

  out.heading("ENEMY STATS:", "Enemy statistics", "enemy");
  out.header();
  out.cell(std::string_view("NAME"), 16);
  out.text(":");
  // Columns are HP first, which is not the order of the bytes in the record.
  for (const std::string_view label : {"HP", "STR", "DEF", "XP", "GP"}) {
    out.text(" ");
    out.cell(label, 3);
  }
  out.endLine();
  for (std::size_t n = 0; n < kEnemyCount; ++n) {
    const EnemyStatRecord r = enemyStatRecord(tables, n);
    out.cell(EnemyNames, static_cast<int>(n), 16);
    out.text(":");
    for (const int value : {r.hp, r.str, r.def, r.xp, r.gp}) {
      out.text(" ");
      out.cell(value, 3);
    }
    out.endLine();
  }
  out.endLine();
}

// ---- The text ---------------------------------------------------------------------------------

// The decimal texts of 0 to 999, which covers every value of a record byte, made once at compile
// time, each in a field of four bytes: formatting a number is then one copy of a fixed size,
// which the compiler makes a single move.
struct SmallNumbers {
  static constexpr std::size_t kCount = 1000;
  char text[kCount][4];
  std::uint8_t length[kCount];
  constexpr SmallNumbers() : text(), length() {
    for (unsigned n = 0; n < kCount; ++n) {
      const unsigned digits = n >= 100 ? 3 : n >= 10 ? 2 : 1;
      length[n] = static_cast<std::uint8_t>(digits);
      unsigned rest = n;
      for (unsigned d = digits; d-- > 0; rest /= 10)
        text[n][d] = static_cast<char>('0' + rest % 10);
    }
  }
};
constexpr SmallNumbers kSmallNumbers;

// The guide's text, written in one pass into one buffer. The buffer starts large enough for any
// guide of the built-in tables (at most 5,964 bytes), so it is allocated once; the check before
// each piece only guards the layout growing past that.
class TextOut {
 public:
  explicit TextOut(std::string_view line_end) : line_end_(line_end) {
    for (std::size_t i = 0; i < line_end.size() && i < sizeof short_line_end_; ++i)
      short_line_end_[i] = line_end[i];
    grow(kStartCapacity);
  }

  void heading(std::string_view text, std::string_view /*title*/, std::string_view /*row_name*/) {
    put(text);
    endLine();
  }
  void labels(std::initializer_list<std::string_view> /*names*/) {}
  void header() {}
  void text(std::string_view literal) { put(literal); }
  void endLine() {
    // "\n" or "\r\n": both bytes copied in one move, whatever the length, the text ending at it.
    if (line_end_.size() > sizeof short_line_end_) {
      put(line_end_);
      return;
    }
    char* const at = reserve(sizeof short_line_end_);
    std::memcpy(at, short_line_end_, sizeof short_line_end_);
    end_ = at + line_end_.size();
  }

  // Both return the field as written, without its padding, valid until the next piece.
  std::string_view cell(std::string_view name, std::size_t width = 0) {
    pad(name.size(), width);
    char* const at = put(name);
    return {at, name.size()};
  }
  template <std::size_t N, std::size_t W>
  std::string_view cell(const NameTable<N, W>& table, int index, std::size_t width = 0) {
    if (index < 0 || static_cast<std::size_t>(index) >= N) return cell(nameAt(table, index), width);
    const auto i = static_cast<std::size_t>(index);
    const std::size_t length = table.length[i];
    pad(length, width);
    // The whole field in one copy of a size known here, a few moves in place of a call; the
    // text ends at its length.
    char* const at = reserve(W);
    std::memcpy(at, table.text[i], W);
    end_ = at + length;
    return {at, length};
  }
  std::string_view cell(int value, std::size_t width = 0) {
    if (value < 0 || static_cast<std::size_t>(value) >= SmallNumbers::kCount) {
      char digits[12];  // "-2147483648"
      const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
      return cell(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)), width);
    }
    const auto n = static_cast<std::size_t>(value);
    const std::size_t length = kSmallNumbers.length[n];
    pad(length, width);
    // As for a name: the whole field copied, the text ending at its length.
    char* const at = reserve(sizeof kSmallNumbers.text[n]);
    std::memcpy(at, kSmallNumbers.text[n], sizeof kSmallNumbers.text[n]);
    end_ = at + length;
    return {at, length};
  }

  std::size_t size() const { return static_cast<std::size_t>(end_ - buffer_.get()); }
  std::string_view since(std::size_t from) const { return {buffer_.get() + from, size() - from}; }
  std::string take() const { return std::string(buffer_.get(), size()); }

 private:
  static constexpr std::size_t kStartCapacity = 8192;
  static constexpr char kSpaces[] = "                ";  // 16

  // Where the next `more` characters go, with room for them.
  char* reserve(std::size_t more) {
    if (static_cast<std::size_t>(limit_ - end_) < more) grow(size() + more);
    return end_;
  }
  void grow(std::size_t least) {
    const std::size_t used = buffer_ ? size() : 0;
    const std::size_t capacity =
        std::max(2 * static_cast<std::size_t>(limit_ - buffer_.get()), least);
    std::unique_ptr<char[]> larger(new char[capacity]);
    if (used != 0) std::memcpy(larger.get(), buffer_.get(), used);
    buffer_ = std::move(larger);
    end_ = buffer_.get() + used;
    limit_ = buffer_.get() + capacity;
  }
  char* put(std::string_view piece) {
    char* const at = reserve(piece.size());
    std::memcpy(at, piece.data(), piece.size());
    end_ = at + piece.size();
    return at;
  }
  // Right alignment as printf's %*s: spaces before a field shorter than its width, never a cut.
  // The guide's padding is short: a fixed run of spaces in one move covers it.
  void pad(std::size_t length, std::size_t width) {
    if (length >= width) return;
    const std::size_t spaces = width - length;
    if (spaces > sizeof kSpaces - 1) {
      std::memset(reserve(spaces), ' ', spaces);
    } else {
      std::memcpy(reserve(sizeof kSpaces - 1), kSpaces, sizeof kSpaces - 1);
    }
    end_ += spaces;
  }

  std::string_view line_end_;
  char short_line_end_[2] = {};
  std::unique_ptr<char[]> buffer_;
  char* end_ = nullptr;    // the end of the text so far
  char* limit_ = nullptr;  // the end of the buffer
};

// ---- The tables -------------------------------------------------------------------------------

// The sections as tables. Every piece also goes to a text of the guide, so each row's line and
// cells are taken from what the text says.
class SectionsOut {
 public:
  void heading(std::string_view text, std::string_view title, std::string_view row_name) {
    text_.heading(text, title, row_name);
    sections_.push_back({std::string(title), std::string(row_name), {}, {}});
    line_start_ = text_.size();
  }
  void labels(std::initializer_list<std::string_view> names) {
    sections_.back().columns.assign(names.begin(), names.end());
  }
  void header() { in_header_ = true; }
  void text(std::string_view literal) { text_.text(literal); }
  template <typename Field>
  void cell(Field value, std::size_t width = 0) {
    cells_.emplace_back(text_.cell(value, width));
  }
  template <std::size_t N, std::size_t W>
  void cell(const NameTable<N, W>& table, int index, std::size_t width = 0) {
    cells_.emplace_back(text_.cell(table, index, width));
  }
  void endLine() {
    // A line without fields (the one that closes a section) is no row.
    if (!cells_.empty()) {
      GuideSection& section = sections_.back();
      if (in_header_) {
        section.columns = std::move(cells_);
      } else {
        section.rows.push_back({std::move(cells_), std::string(text_.since(line_start_))});
      }
    }
    cells_.clear();
    in_header_ = false;
    text_.endLine();
    line_start_ = text_.size();
  }

  std::vector<GuideSection> take() { return std::move(sections_); }

 private:
  TextOut text_{"\n"};
  std::vector<GuideSection> sections_;
  std::vector<std::string> cells_;
  std::size_t line_start_ = 0;
  bool in_header_ = false;
};

}  // namespace

std::string guideText(const RomTables& tables, std::string_view line_end) {
  TextOut out(line_end);
  layOutGuide(tables, out);
  return out.take();
}

std::vector<GuideSection> guideSections(const RomTables& tables) {
  SectionsOut out;
  layOutGuide(tables, out);
  return out.take();
}

}  // namespace pellucor
