// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The page's entry into the tool's steps, the counterpart of src/driver/main.cc: the seed step,
// one call that makes the three files of a run and its two soft patches in memory, which the
// page then reads out, and the checksums. The functions below marked EMSCRIPTEN_KEEPALIVE are all the page calls; the page owns
// the memory it passes in (from pellucor_alloc). Should memory run out in a call, it aborts the
// module, which the page sees as the call throwing.

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "guide/guide_change.h"
#include "guide/guide_text.h"
#include "guide/name_tables.h"
#include "guide/unnamed_codes.h"
#include "patch/bps.h"
#include "patch/ips.h"
#include "patch/patch_name.h"
#include "patch/split_bytes.h"
#include "rom/block_map.h"
#include "rom/crc32.h"
#include "rom/image_check.h"
#include "rom/ines_header.h"
#include "rom/patched_image.h"
#include "rom/rom_tables.h"
#include "run/output_names.h"
#include "run/seed.h"

namespace {

// What the calls below make for the page to read out. Each stays until the next call that makes
// it.
struct Results {
  std::string original_guide_name, original_guide;
  std::string patched_rom_name, patched_guide_name, patched_guide;
  std::string run_report;       // JSON: what the run saw and both guides' tables, runReportJson
  std::string seed_rom_name;    // pellucor_name's: the patched copy's name for a seed
  std::string seed_guide_name;  // pellucor_name's: its guide's name
  std::string image_facts;      // pellucor_facts's JSON: what can be told, imageFactsFields
  // The soft patches from the image to the copy, named after the image; no name for one not made.
  std::string bps_patch_name, bps_patch, ips_patch_name, ips_patch;
  // The enemy the fixed patch makes stronger, by its name in the guide. Always there.
  std::string patched_enemy{
      pellucor::nameAt(pellucor::EnemyNames, static_cast<int>(pellucor::kPatchedEnemy))};
};
Results results;

// The results by the names the page asks for them by; a result's number is its place here.
constexpr std::pair<std::string_view, std::string Results::*> kOutputs[] = {
    {"originalGuideName", &Results::original_guide_name},
    {"originalGuide", &Results::original_guide},
    {"patchedRomName", &Results::patched_rom_name},
    {"patchedGuideName", &Results::patched_guide_name},
    {"patchedGuide", &Results::patched_guide},
    {"runReport", &Results::run_report},
    {"seedRomName", &Results::seed_rom_name},
    {"seedGuideName", &Results::seed_guide_name},
    {"imageFacts", &Results::image_facts},
    {"patchedEnemy", &Results::patched_enemy},
    {"bpsPatchName", &Results::bps_patch_name},
    {"bpsPatch", &Results::bps_patch},
    {"ipsPatchName", &Results::ips_patch_name},
    {"ipsPatch", &Results::ips_patch},
};

// Result number `which`, or null where there is none.
const std::string* outputNumbered(int which) {
  if (which < 0 || static_cast<std::size_t>(which) >= std::size(kOutputs)) return nullptr;
  return &(results.*kOutputs[static_cast<std::size_t>(which)].second);
}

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
//              "prgRomBytes": N, "chrRomBytes": N, "mirroring": T, "battery": B, "trainer": B,
//              "junk": B}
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
           ",\"trainer\":" + jsonBool(header.trainer) + ",\"junk\":" + jsonBool(header.junk);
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
//                  "changed": [{"row": R, "name": X,
//                               "cells": [{"column": C, "old": X, "new": X}...]}...]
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
      out += "{\"row\":" + std::to_string(change.row) + ",\"name\":";
      appendJsonString(out, change.name);
      out += ",\"cells\":[";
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

// The BPS and IPS patches from `image` to `copy`, and their names for the image file `name`.
void makeSoftPatches(const pellucor::SplitBytes& image, const pellucor::SplitBytes& copy,
                     std::string_view name) {
  using namespace pellucor;
  const std::vector<std::uint8_t> bps = bpsPatch(image, copy);
  results.bps_patch.assign(bps.begin(), bps.end());
  results.bps_patch_name = patchFileName(name, kBpsExtension);
  std::vector<std::uint8_t> ips;
  // The tool's own pair always lies within IPS's domain; a pair outside it gets no IPS patch.
  const bool made = ipsPatch(image, copy, ips);
  results.ips_patch.assign(ips.begin(), ips.end());
  results.ips_patch_name = made ? patchFileName(name, kIpsExtension) : std::string();
}

}  // namespace

extern "C" {

// The results' names, as a NUL-terminated JSON array in which a result's number is its index:
// the page reads it once, and then asks for each result by number (pellucor_output).
EMSCRIPTEN_KEEPALIVE const char* pellucor_output_names() {
  static const std::string names = [] {
    std::vector<std::string> list;
    for (const auto& output : kOutputs) list.emplace_back(output.first);
    std::string json;
    appendJsonStrings(json, list);
    return json;
  }();
  return names.c_str();
}

// The bytes of result number `which` and their count; null and 0 for a number that names none.
EMSCRIPTEN_KEEPALIVE const void* pellucor_output(int which) {
  const std::string* text = outputNumbered(which);
  return text != nullptr ? text->data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE std::size_t pellucor_output_size(int which) {
  const std::string* text = outputNumbered(which);
  return text != nullptr ? text->size() : 0;
}

// `size` bytes of the module's memory for the page to fill, or null when there is no more; the
// page gives them back with pellucor_free.
EMSCRIPTEN_KEEPALIVE void* pellucor_alloc(std::size_t size) { return std::malloc(size); }

EMSCRIPTEN_KEEPALIVE void pellucor_free(void* at) { std::free(at); }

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
  results.seed_rom_name = pellucor::buildOutputName(seed);
  results.seed_guide_name = pellucor::buildOutputGuideName(results.seed_rom_name);
}

// The room pellucor_run needs for an image of `size` bytes: the length of its patched copy.
EMSCRIPTEN_KEEPALIVE std::size_t pellucor_patched_size(std::size_t size) {
  return pellucor::patchedImageSize(size);
}

// Runs the tool on the `size` bytes of an image at `image`: the guide to it, the fixed patch,
// the patched copy and the guide to that, named from `seed` as the tool names them, and the BPS
// and IPS patches from the image to the copy, named after the image's file name (the
// `name_size` bytes at `name`). The copy is made in place, so that a large image is held once:
// `image` has room for pellucor_patched_size(size) bytes and holds the patched copy afterwards.
// The guides end their lines with CR LF when `windows` is not 0, as the tool's do on Windows,
// and with LF otherwise.
EMSCRIPTEN_KEEPALIVE void pellucor_run(std::uint8_t* image, std::size_t size, std::int32_t seed,
                                       int windows, const char* name, std::size_t name_size) {
  using namespace pellucor;
  const std::string_view line_end = windows != 0 ? "\r\n" : "\n";
  // Everything that reads the image itself comes before patchInPlace, which writes over it.
  const std::string facts = imageFactsFields(image, size, size);
  RomTables tables;
  loadRomTables(image, size, tables);
  results.original_guide_name = kOriginalGuideFileName;
  results.original_guide = guideText(tables, line_end);
  const std::vector<GuideSection> original = guideSections(tables);
  const UnnamedCodes codes = countUnnamedCodes(tables);

  applyFixedPatch(tables);
  // The patches need the image as it was: its first bytes are kept aside, the rest stay as they
  // are where they lie.
  const std::size_t kept = patchedPrefixSize(size);
  const std::vector<std::uint8_t> head(image, image + kept);
  patchInPlace(image, size, tables);
  makeSoftPatches(SplitBytes{{head.data(), kept}, {image + kept, size - kept}},
                  SplitBytes{{image, patchedImageSize(size)}, {}}, std::string_view(name, name_size));
  results.patched_rom_name = buildOutputName(seed);
  results.patched_guide_name = buildOutputGuideName(results.patched_rom_name);
  results.patched_guide = guideText(tables, line_end);
  results.run_report = runReportJson(facts, codes, original, guideSections(tables));
}

// What can be told before a run of an image of `size` bytes, whose first `head_size` (its header,
// or all it holds when that is less) are at `head`, as result imageFacts.
EMSCRIPTEN_KEEPALIVE void pellucor_facts(const std::uint8_t* head, std::size_t head_size,
                                         std::size_t size) {
  results.image_facts = "{" + imageFactsFields(head, head_size, size) + "}";
}

// The CRC-32 of `size` bytes at `data` following bytes whose CRC-32 is `crc` (0 for none), so
// that a file's can be worked out in steps.
EMSCRIPTEN_KEEPALIVE std::uint32_t pellucor_crc32(std::uint32_t crc, const std::uint8_t* data,
                                                  std::size_t size) {
  return pellucor::crc32(crc, data, size);
}

// The CRC-32 of bytes A followed by bytes B, from A's, B's and B's length.
EMSCRIPTEN_KEEPALIVE std::uint32_t pellucor_crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b,
                                                          std::size_t size_b) {
  return pellucor::crc32Combine(crc_a, crc_b, size_b);
}

}  // extern "C"
