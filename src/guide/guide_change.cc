// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "guide/guide_change.h"

#include <algorithm>
#include <utility>

namespace pellucor {

// Pairs sections, rows and cells by index alone, so a row inserted in one guide shifts the
// comparison of those after it in its section. Lines pick the rows to report, and cells only
// supply the details. Whatever one guide has beyond the other's end is passed over.
std::vector<std::vector<RowChange>> guideChanges(const std::vector<GuideSection>& before,
                                                 const std::vector<GuideSection>& after) {
  std::vector<std::vector<RowChange>> changes(std::min(before.size(), after.size()));
  for (std::size_t s = 0; s < changes.size(); ++s) {
    const std::vector<GuideRow>& old_rows = before[s].rows;
    const std::vector<GuideRow>& new_rows = after[s].rows;
    const std::vector<std::string>& columns = after[s].columns;
    for (std::size_t r = 0; r < old_rows.size() && r < new_rows.size(); ++r) {
      // The line is what a player reads, so it decides; the cells then say which fields moved.
      if (old_rows[r].line == new_rows[r].line) continue;
      RowChange change;
      change.row = r;
      if (!new_rows[r].cells.empty()) change.name = new_rows[r].cells.front();
      const std::vector<std::string>& old_cells = old_rows[r].cells;
      const std::vector<std::string>& new_cells = new_rows[r].cells;
      // May add nothing: lines can differ in separators alone, or in a cell that only one side
      // has, and the row is still reported.
      for (std::size_t c = 0; c < old_cells.size() && c < new_cells.size(); ++c) {
        if (old_cells[c] == new_cells[c]) continue;
        // A cell past the later guide's column list is kept, under an empty column name.
        change.cells.push_back(
            {c < columns.size() ? columns[c] : std::string(), old_cells[c], new_cells[c]});
      }
      changes[s].push_back(std::move(change));
    }
  }
  return changes;
}

}  // namespace pellucor
