// The plain-text guide to a run's game data: treasures, overworld pairs, enemy zones and enemy
// statistics.
#ifndef PELLUCOR_GUIDE_GUIDE_WRITER_H_
#define PELLUCOR_GUIDE_GUIDE_WRITER_H_

#include <ostream>
#include <string>
#include <string_view>

#include "rom/input_image.h"
#include "rom/output_file.h"
#include "rom/rom_tables.h"

namespace pellucor {

// The guide for `tables`: four sections, each a heading, its body lines and an empty line, every
// line ended by `line_end`. With the built-in overworld pairing that is 114 lines. A record byte
// that names no table entry shows as its hex code; the line keeps its format.
std::string guideText(const RomTables& tables, std::string_view line_end);

// The line end of a text file on this platform: "\r\n" on Windows, "\n" elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kTextFileLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextFileLineEnd = "\n";
#endif

// Writes the guide for `tables` to `out`, every line ended by '\n'.
void renderGuide(std::ostream& out, const RomTables& tables);

// Writes the guide for `tables` as the text file `path`, with the platform's line ends, as
// writeOutputFile says: whole or not at all, never onto the input image `input`.
OutputStatus writeGuide(const char* path, const RomTables& tables, const FileId& input);

}  // namespace pellucor

#endif  // PELLUCOR_GUIDE_GUIDE_WRITER_H_
