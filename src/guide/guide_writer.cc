#include "guide/guide_writer.h"

#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>

#include "guide/name_tables.h"

namespace pellucor {

namespace {

// printf-style formatting onto a stream, so the guide's formats read as the lines they produce.
// A C variadic on purpose: the format attribute has the compiler check every format against its
// arguments.
__attribute__((format(printf, 2, 3))) void emit(  // NOLINT(cert-dcl50-cpp)
    std::ostream& out, const char* format, ...) {
  va_list args;
  va_list again;
  va_start(args, format);
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (size > 0) {
    std::string line(static_cast<std::size_t>(size) + 1, '\0');
    (void)std::vsnprintf(line.data(), line.size(), format, again);
    out.write(line.data(), size);
  }
  va_end(again);
}

}  // namespace

void renderGuide(std::ostream& out, const RomTables& tables) {
  emit(out, "TREASURES:\n");
  for (std::size_t t = 0; t < kTreasureCount; ++t) {
    const TreasureRecord r = treasureRecord(tables, t);
    emit(out, "%s (%d, %d) = %s\n", nameAt(MapNames, r.map_index).c_str(), r.x, r.y,
         nameAt(ItemNames, r.item_code).c_str());
  }
  emit(out, "\n");

  emit(out, "OVERWORLD SWAPS:\n");
  for (std::size_t k = 0; k < kPlaceNameCount; ++k) {
    const std::int32_t v = OverworldSwapTable[k];
    // A position whose value names no place is left out of the list.
    if (v < 0 || static_cast<std::size_t>(v) >= kPlaceNameCount) continue;
    emit(out, "[%s] -> %s\n", nameAt(OverworldPlaceNames, static_cast<int>(k)).c_str(),
         nameAt(OverworldPlaceNames, v).c_str());
  }
  emit(out, "\n");

  emit(out, "ENEMY ZONES:\n");
  for (std::size_t z = 0; z < kZoneCount; ++z) {
    const ZoneRecord r = zoneRecord(tables, z);
    emit(out, "[%s] = %s, %s, %s, %s, %s\n", nameAt(ZoneNames, static_cast<int>(z)).c_str(),
         nameAt(EnemyNames, r.enemies[0]).c_str(), nameAt(EnemyNames, r.enemies[1]).c_str(),
         nameAt(EnemyNames, r.enemies[2]).c_str(), nameAt(EnemyNames, r.enemies[3]).c_str(),
         nameAt(EnemyNames, r.enemies[4]).c_str());
  }
  emit(out, "\n");

  emit(out, "ENEMY STATS:\n");
  emit(out, "%16s:  HP STR DEF  XP  GP\n", "NAME");
  for (std::size_t n = 0; n < kEnemyCount; ++n) {
    const EnemyStatRecord r = enemyStatRecord(tables, n);
    // Columns are HP first, which is not the order of the bytes in the record.
    emit(out, "%16s: %3d %3d %3d %3d %3d\n", nameAt(EnemyNames, static_cast<int>(n)).c_str(), r.hp,
         r.str, r.def, r.xp, r.gp);
  }
  emit(out, "\n");
}

OutputStatus writeGuide(const char* path, const RomTables& tables, const FileId& input) {
  std::ostringstream text;
  renderGuide(text, tables);
  const std::string bytes = text.str();
  return writeOutputFile(path, input,
                         [&](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
}

}  // namespace pellucor
