// The page's entry into the tool's steps, the counterpart of src/driver/main.cc: one call makes
// the three files of a run in memory, and the page reads them out by number.
//
//   pellucor_run(image, size, seed, seed_size, windows)   runs
//   pellucor_output(which), pellucor_output_size(which)   the bytes of one result (Output below)
//
// The results stay until the next run. The page owns `image` and `seed` (allocated with malloc).
// Should memory run out, the run aborts the module, which the page sees as the call throwing.

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "guide/seed.h"
#include "guide/guide_text.h"
#include "rom/patched_image.h"
#include "rom/rom_tables.h"

namespace {

enum Output : int {
  kOriginalGuideName,
  kOriginalGuide,
  kPatchedRomName,
  kPatchedRom,
  kPatchedGuideName,
  kPatchedGuide,
  kGuideTables,  // JSON: the patched guide's sections, see tablesJson
  kOutputCount
};

struct Run {
  std::string texts[kOutputCount];
  std::vector<std::uint8_t> patched_rom;
};
Run run;

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

void appendJsonStrings(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ',';
    appendJsonString(out, texts[i]);
  }
  out += ']';
}

// The patched guide's sections for the page to draw, as
//   [{"title": T, "columns": [C...], "rows": [{"cells": [X...], "changed": B}...]}...]
// where a row is changed when its line differs from the same row's line in the original guide.
std::string tablesJson(const std::vector<pellucor::GuideSection>& original,
                       const std::vector<pellucor::GuideSection>& patched) {
  std::string out = "[";
  for (std::size_t s = 0; s < patched.size(); ++s) {
    const pellucor::GuideSection& section = patched[s];
    if (s != 0) out += ',';
    out += "{\"title\":";
    appendJsonString(out, section.title);
    out += ",\"columns\":";
    appendJsonStrings(out, section.columns);
    out += ",\"rows\":[";
    for (std::size_t r = 0; r < section.rows.size(); ++r) {
      const std::vector<pellucor::GuideRow>& before = original[s].rows;
      const bool changed = r >= before.size() || before[r].line != section.rows[r].line;
      if (r != 0) out += ',';
      out += "{\"cells\":";
      appendJsonStrings(out, section.rows[r].cells);
      out += changed ? ",\"changed\":true}" : ",\"changed\":false}";
    }
    out += "]}";
  }
  out += ']';
  return out;
}

}  // namespace

extern "C" {

// Runs the tool on the `size` bytes of an image: the guide to it, the fixed patch, the patched
// copy and the guide to that, named from the seed text's `seed_size` bytes as the tool names
// them, or from the clock when there is no seed text. The guides end their lines with CR LF
// when `windows` is not 0, as the tool's do on Windows, and with LF otherwise.
EMSCRIPTEN_KEEPALIVE void pellucor_run(const std::uint8_t* image, std::size_t size,
                                       const char* seed, std::size_t seed_size, int windows) {
  using namespace pellucor;
  const std::string_view line_end = windows != 0 ? "\r\n" : "\n";
  const std::int32_t number =
      seed_size == 0 ? deriveSeedFromClock() : deriveSeed(std::string_view(seed, seed_size));
  RomTables tables;
  loadRomTables(image, size, tables);
  run.texts[kOriginalGuideName] = pellucor::kOriginalGuideFileName;
  run.texts[kOriginalGuide] = guideText(tables, line_end);
  const std::vector<GuideSection> original = guideSections(tables);

  applyFixedPatch(tables);
  run.texts[kPatchedRomName] = buildOutputName(number);
  run.patched_rom = patchedImage(image, size, tables);
  run.texts[kPatchedGuideName] = buildOutputGuideName(run.texts[kPatchedRomName]);
  run.texts[kPatchedGuide] = guideText(tables, line_end);
  run.texts[kGuideTables] = tablesJson(original, guideSections(tables));
}

EMSCRIPTEN_KEEPALIVE const void* pellucor_output(int which) {
  if (which == kPatchedRom) return run.patched_rom.data();
  return which >= 0 && which < kOutputCount ? run.texts[which].data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::size_t pellucor_output_size(int which) {
  if (which == kPatchedRom) return run.patched_rom.size();
  return which >= 0 && which < kOutputCount ? run.texts[which].size() : 0;
}

}  // extern "C"
