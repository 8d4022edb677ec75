// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The guide to a run's game data, as text and as tables: treasures, overworld place pairs, enemy
// zones and enemy statistics. Both come from one layout of the sections, so a table row is always
// the same data as its line of text.
#ifndef PELLUCOR_GUIDE_GUIDE_TEXT_H_
#define PELLUCOR_GUIDE_GUIDE_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "rom/rom_tables.h"

namespace pellucor {

// The guide for `tables`: four sections, each a heading, its body lines and an empty line, every
// line ended by `line_end`. With the built-in overworld pairing that is 114 lines. A record byte
// that names no table entry shows as its hex code; the line keeps its format.
std::string guideText(const RomTables& tables, std::string_view line_end);

// One record's line of a section: its fields, each as the text shows it without the padding
// that aligns it, and the whole line as guideText writes it, without its line end.
struct GuideRow {
  std::vector<std::string> cells;
  std::string line;
};

// One section of the guide as a table: a title for people, what one row is (a noun in the
// singular, "enemy"), a name for each column, and one row per body line that shows a record (a
// column header line of the text is not a row).
struct GuideSection {
  std::string title;
  std::string row_name;
  std::vector<std::string> columns;
  std::vector<GuideRow> rows;
};

// The four sections of the guide for `tables`, in the text's order. The rows' lines are the
// text's lines of records, in order.
std::vector<GuideSection> guideSections(const RomTables& tables);

}  // namespace pellucor

#endif  // PELLUCOR_GUIDE_GUIDE_TEXT_H_
