#include "guide/guide_writer.h"

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "guide/name_tables.h"

namespace pellucor {

namespace {

// The guide is built as one string, field by field: a few hundred appends, where formatting
// each line through printf cost most of a run.
class GuideText {
 public:
  explicit GuideText(std::string_view line_end) : line_end_(line_end) {
    text_.reserve(8192);  // a whole guide is under 5 KB
  }

  // Ends the line.
  struct EndLine {};
  GuideText& operator<<(EndLine) {
    text_.append(line_end_);
    return *this;
  }

  GuideText& operator<<(std::string_view piece) {
    text_.append(piece);
    return *this;
  }
  GuideText& operator<<(int value) { return right(value, 0); }

  // `piece` right-aligned in `width` columns, as printf's %*s: never cut.
  GuideText& right(std::string_view piece, std::size_t width) {
    if (piece.size() < width) text_.append(width - piece.size(), ' ');
    text_.append(piece);
    return *this;
  }
  // `value` in decimal, right-aligned in `width` columns, as printf's %*d.
  GuideText& right(int value, std::size_t width) {
    char digits[12];  // "-2147483648"
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    return right(std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)), width);
  }

  std::string take() { return std::move(text_); }

 private:
  std::string_view line_end_;
  std::string text_;
};

constexpr GuideText::EndLine kEndLine;

}  // namespace

std::string guideText(const RomTables& tables, std::string_view line_end) {
  GuideText out(line_end);
  out << "TREASURES:" << kEndLine;
  for (std::size_t t = 0; t < kTreasureCount; ++t) {
    const TreasureRecord r = treasureRecord(tables, t);
    out << nameAt(MapNames, r.map_index) << " (" << r.x << ", " << r.y
        << ") = " << nameAt(ItemNames, r.item_code) << kEndLine;
  }
  out << kEndLine;

  out << "OVERWORLD SWAPS:" << kEndLine;
  for (std::size_t k = 0; k < kPlaceNameCount; ++k) {
    const std::int32_t v = OverworldSwapTable[k];
    // A position whose value names no place is left out of the list.
    if (v < 0 || static_cast<std::size_t>(v) >= kPlaceNameCount) continue;
    out << "[" << nameAt(OverworldPlaceNames, static_cast<int>(k)) << "] -> "
        << nameAt(OverworldPlaceNames, v) << kEndLine;
  }
  out << kEndLine;

  out << "ENEMY ZONES:" << kEndLine;
  for (std::size_t z = 0; z < kZoneCount; ++z) {
    const ZoneRecord r = zoneRecord(tables, z);
    out << "[" << nameAt(ZoneNames, static_cast<int>(z)) << "] = ";
    for (std::size_t e = 0; e < r.enemies.size(); ++e) {
      out << (e == 0 ? "" : ", ") << nameAt(EnemyNames, r.enemies[e]);
    }
    out << kEndLine;
  }
  out << kEndLine;

  out << "ENEMY STATS:" << kEndLine;
  out.right("NAME", 16) << ":  HP STR DEF  XP  GP" << kEndLine;
  for (std::size_t n = 0; n < kEnemyCount; ++n) {
    const EnemyStatRecord r = enemyStatRecord(tables, n);
    out.right(nameAt(EnemyNames, static_cast<int>(n)), 16) << ":";
    // Columns are HP first, which is not the order of the bytes in the record.
    for (const int value : {r.hp, r.str, r.def, r.xp, r.gp}) (out << " ").right(value, 3);
    out << kEndLine;
  }
  out << kEndLine;
  return out.take();
}

void renderGuide(std::ostream& out, const RomTables& tables) {
  const std::string text = guideText(tables, "\n");
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

OutputStatus writeGuide(const char* path, const RomTables& tables, const FileId& input) {
  return writeOutputFile(path, input, [&](int fd) {
    const std::string text = guideText(tables, kTextFileLineEnd);
    return writeAll(fd, text.data(), text.size()) ? OutputStatus::kWritten
                                                  : OutputStatus::kWriteFailed;
  });
}

}  // namespace pellucor
