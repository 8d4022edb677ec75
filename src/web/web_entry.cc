// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The page's entry into the tool's steps, the counterpart of src/driver/main.cc: the seed step,
// and one call that makes the three files of a run in memory, which the page then reads out.
//
//   pellucor_output_names()                                the results' names, see below
//   pellucor_seed(text, size)                              the seed for a seed text
//   pellucor_name(seed)                                    makes seedRomName and seedGuideName
//   pellucor_patched_size(size)                            the room a run needs for an image
//   pellucor_run(image, size, seed, windows)               makes the run's results; `image`
//                                                          becomes the patched copy
//   pellucor_facts(head, head_size, size)                  makes imageFacts
//   pellucor_crc32(crc, data, size)                        CRC-32, in steps (rom/crc32.h)
//   pellucor_crc32_combine(crc_a, crc_b, size_b)           CRC-32 of A then B, from both
//   pellucor_output(which), pellucor_output_size(which)    the bytes of result number `which`
//
// Results are numbered here alone. pellucor_output_names() returns a NUL-terminated JSON array of
// the results' names (kOutputNames), a result's number being its index there; the page reads it
// once and asks for each result by name. Each result stays until the next call that makes it.
// The page owns `text` and `image` (allocated with malloc). Should memory run out, the call
// aborts the module, which the page sees as the call throwing.

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "guide/guide_change.h"
#include "guide/guide_text.h"
#include "guide/unnamed_codes.h"
#include "rom/crc32.h"
#include "rom/image_check.h"
#include "rom/ines_header.h"
#include "rom/patched_image.h"
#include "rom/rom_tables.h"
#include "run/output_names.h"
#include "run/seed.h"

namespace {

// The results by number, in the order of their names below. Based on int, the type of the number
// the page passes in (`which`), which is compared with these.
enum Output : int {
  kOriginalGuideName,
  kOriginalGuide,
  kPatchedRomName,
  kPatchedGuideName,
  kPatchedGuide,
  kRunReport,      // JSON: what the run saw and both guides' tables, see runReportJson
  kSeedRomName,    // pellucor_name's: the patched copy's name for a seed
  kSeedGuideName,  // pellucor_name's: its guide's name
  kImageFacts,     // pellucor_facts's JSON: what can be told of an image, see imageFactsFields
  kOutputCount
};

// The names the page asks for the results by.
constexpr std::string_view kOutputNames[kOutputCount] = {
    "originalGuideName", "originalGuide", "patchedRomName", "patchedGuideName", "patchedGuide",
    "runReport",         "seedRomName",   "seedGuideName",  "imageFacts",
};

struct Results {
  std::string texts[kOutputCount];
};
Results results;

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

void appendJsonRows(std::string& out, const std::vector<pellucor::GuideRow>& rows) {
  out += '[';
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r != 0) out += ',';
    appendJsonStrings(out, rows[r].cells);
  }
  out += ']';
}

const char* jsonBool(bool value) { return value ? "true" : "false"; }

// What can be told of an image before a run, as the members
//   "check": {"size": N, "empty": B, "signature": B, "gameData": B, "gameDataEnd": N,
//             "looksLikeTheGame": B},
//   "header": {"present": B, "size": 16, and when present "nes2": B, "mapper": N,
//              "prgRomBytes": N, "chrRomBytes": N, "mirroring": T, "battery": B, "trainer": B}
// `check` is checkImage's verdict on the image of `size` bytes whose first `head_size` are at
// `head`, `header` what readInesHeader reads there.
std::string imageFactsFields(const std::uint8_t* head, std::size_t head_size, std::uint64_t size) {
  const pellucor::ImageCheck check = pellucor::checkImage(head, head_size, size);
  const pellucor::InesHeader header = pellucor::readInesHeader(head, head_size);
  std::string out =
      "\"check\":{\"size\":" + std::to_string(check.size) +
      ",\"empty\":" + jsonBool(check.empty()) + ",\"signature\":" + jsonBool(check.has_signature) +
      ",\"gameData\":" + jsonBool(check.holds_game_data) +
      ",\"gameDataEnd\":" + std::to_string(pellucor::kGameDataEnd) +
      ",\"looksLikeTheGame\":" + jsonBool(check.looksLikeTheGame()) +
      "},\"header\":{\"present\":" + jsonBool(header.present) +
      ",\"size\":" + std::to_string(pellucor::kInesHeaderSize);
  if (header.present) {
    out += ",\"nes2\":" + std::string(jsonBool(header.nes2)) +
           ",\"mapper\":" + std::to_string(header.mapper) +
           ",\"prgRomBytes\":" + std::to_string(header.prg_rom_bytes) +
           ",\"chrRomBytes\":" + std::to_string(header.chr_rom_bytes) + ",\"mirroring\":";
    appendJsonString(out, pellucor::mirroringName(header.mirroring));
    out += ",\"battery\":" + std::string(jsonBool(header.battery)) +
           ",\"trainer\":" + jsonBool(header.trainer);
  }
  out += '}';
  return out;
}

// What the page draws of a run, as
//   {the members of imageFactsFields,
//    "codes": {"treasure": N, "treasureCodes": 62, "zone": N, "zoneCodes": 100,
//              "mostNameNothing": B},
//    "sections": [{"title": T, "rowName": N, "columns": [C...],
//                  "original": [[X...]...], "patched": [[X...]...],
//                  "changed": [{"row": R, "cells": [{"column": C, "old": X, "new": X}...]}...]
//                 }...]}
// `facts` are imageFactsFields' members for the image, `codes` is countUnnamedCodes's count in
// the data as loaded; `changed` lists guideChanges' rows of the section.
std::string runReportJson(const std::string& facts, const pellucor::UnnamedCodes& codes,
                          const std::vector<pellucor::GuideSection>& original,
                          const std::vector<pellucor::GuideSection>& patched) {
  std::string out = "{" + facts +
                    ",\"codes\":{\"treasure\":" + std::to_string(codes.treasure) +
                    ",\"treasureCodes\":" + std::to_string(pellucor::kTreasureCodeCount) +
                    ",\"zone\":" + std::to_string(codes.zone) +
                    ",\"zoneCodes\":" + std::to_string(pellucor::kZoneCodeCount) +
                    ",\"mostNameNothing\":" + jsonBool(codes.mostNameNothing()) +
                    "},\"sections\":[";
  const std::vector<std::vector<pellucor::RowChange>> changes =
      pellucor::guideChanges(original, patched);
  for (std::size_t s = 0; s < changes.size(); ++s) {
    const pellucor::GuideSection& after = patched[s];
    const pellucor::GuideSection& before = original[s];
    if (s != 0) out += ',';
    out += "{\"title\":";
    appendJsonString(out, after.title);
    out += ",\"rowName\":";
    appendJsonString(out, after.row_name);
    out += ",\"columns\":";
    appendJsonStrings(out, after.columns);
    out += ",\"original\":";
    appendJsonRows(out, before.rows);
    out += ",\"patched\":";
    appendJsonRows(out, after.rows);
    out += ",\"changed\":[";
    for (std::size_t r = 0; r < changes[s].size(); ++r) {
      const pellucor::RowChange& change = changes[s][r];
      if (r != 0) out += ',';
      out += "{\"row\":" + std::to_string(change.row) + ",\"cells\":[";
      for (std::size_t c = 0; c < change.cells.size(); ++c) {
        const pellucor::CellChange& cell = change.cells[c];
        if (c != 0) out += ',';
        out += "{\"column\":";
        appendJsonString(out, cell.column);
        out += ",\"old\":";
        appendJsonString(out, cell.old_text);
        out += ",\"new\":";
        appendJsonString(out, cell.new_text);
        out += '}';
      }
      out += "]}";
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* pellucor_output_names() {
  static const std::string names = [] {
    std::string json;
    appendJsonStrings(json, {std::begin(kOutputNames), std::end(kOutputNames)});
    return json;
  }();
  return names.c_str();
}

// The seed for the seed text's `size` bytes at `text`, as the tool derives it, or from the clock
// now when there is no seed text.
EMSCRIPTEN_KEEPALIVE std::int32_t pellucor_seed(const char* text, std::size_t size) {
  // The page's clock is the browser's, which Emscripten's time() reads.
  return size == 0 ? pellucor::seedFromSeconds(static_cast<std::int64_t>(std::time(nullptr)))
                   : pellucor::deriveSeed(std::string_view(text, size));
}

// The names a run with `seed` gives its patched copy and that copy's guide, as results
// seedRomName and seedGuideName.
EMSCRIPTEN_KEEPALIVE void pellucor_name(std::int32_t seed) {
  results.texts[kSeedRomName] = pellucor::buildOutputName(seed);
  results.texts[kSeedGuideName] = pellucor::buildOutputGuideName(results.texts[kSeedRomName]);
}

// The room pellucor_run needs for an image of `size` bytes: the length of its patched copy.
EMSCRIPTEN_KEEPALIVE std::size_t pellucor_patched_size(std::size_t size) {
  return pellucor::patchedImageSize(size);
}

// Runs the tool on the `size` bytes of an image at `image`: the guide to it, the fixed patch,
// the patched copy and the guide to that, named from `seed` as the tool names them. The copy is
// made in place, so that a large image is held once: `image` has room for
// pellucor_patched_size(size) bytes and holds the patched copy afterwards. The guides end their
// lines with CR LF when `windows` is not 0, as the tool's do on Windows, and with LF otherwise.
EMSCRIPTEN_KEEPALIVE void pellucor_run(std::uint8_t* image, std::size_t size, std::int32_t seed,
                                       int windows) {
  using namespace pellucor;
  const std::string_view line_end = windows != 0 ? "\r\n" : "\n";
  // Everything that reads the image itself comes before patchInPlace, which writes over it.
  const std::string facts = imageFactsFields(image, size, size);
  RomTables tables;
  loadRomTables(image, size, tables);
  results.texts[kOriginalGuideName] = kOriginalGuideFileName;
  results.texts[kOriginalGuide] = guideText(tables, line_end);
  const std::vector<GuideSection> original = guideSections(tables);
  const UnnamedCodes codes = countUnnamedCodes(tables);

  applyFixedPatch(tables);
  patchInPlace(image, size, tables);
  results.texts[kPatchedRomName] = buildOutputName(seed);
  results.texts[kPatchedGuideName] = buildOutputGuideName(results.texts[kPatchedRomName]);
  results.texts[kPatchedGuide] = guideText(tables, line_end);
  results.texts[kRunReport] = runReportJson(facts, codes, original, guideSections(tables));
}

// What can be told before a run of an image of `size` bytes, whose first `head_size` (its header,
// or all it holds when that is less) are at `head`, as result imageFacts.
EMSCRIPTEN_KEEPALIVE void pellucor_facts(const std::uint8_t* head, std::size_t head_size,
                                         std::size_t size) {
  results.texts[kImageFacts] = "{" + imageFactsFields(head, head_size, size) + "}";
}

EMSCRIPTEN_KEEPALIVE std::uint32_t pellucor_crc32(std::uint32_t crc, const std::uint8_t* data,
                                                  std::size_t size) {
  return pellucor::crc32(crc, data, size);
}

EMSCRIPTEN_KEEPALIVE std::uint32_t pellucor_crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b,
                                                          std::size_t size_b) {
  return pellucor::crc32Combine(crc_a, crc_b, size_b);
}

EMSCRIPTEN_KEEPALIVE const void* pellucor_output(int which) {
  return which >= 0 && which < kOutputCount ? results.texts[which].data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::size_t pellucor_output_size(int which) {
  return which >= 0 && which < kOutputCount ? results.texts[which].size() : 0;
}

}  // extern "C"
