// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// What differs between two guides of one layout, such as the guides before and after the patch:
// the rows whose line differs and, in each, the fields that differ.
#ifndef PELLUCOR_GUIDE_GUIDE_CHANGE_H_
#define PELLUCOR_GUIDE_GUIDE_CHANGE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "guide/guide_text.h"

namespace pellucor {

// One field of a changed row: its column's name, and its text in each guide.
struct CellChange {
  std::string column;
  std::string old_text;
  std::string new_text;
};

// A row whose line differs between the guides: its index in its section, its name as a player
// finds it (its first cell in the later guide: the enemy, zone, place or map), and the cells that
// differ, in column order.
struct RowChange {
  std::size_t row = 0;
  std::string name;
  std::vector<CellChange> cells;
};

// For each section the two guides share, in order, the rows whose line differs from `before`
// to `after`, in row order; an empty list where the section is the same in both.
std::vector<std::vector<RowChange>> guideChanges(const std::vector<GuideSection>& before,
                                                 const std::vector<GuideSection>& after);

}  // namespace pellucor

#endif  // PELLUCOR_GUIDE_GUIDE_CHANGE_H_
