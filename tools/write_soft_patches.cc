// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Writes the BPS and IPS patches that turn an image into the tool's patched copy, beside the
// image and named as the page names them, for the tests that hand them to an emulator:
//   write_soft_patches path/to/game.nes      writes path/to/game.bps and path/to/game.ips
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image_builder.h"
#include "patch/bps.h"
#include "patch/ips.h"
#include "patch/patch_name.h"
#include "rom/patched_image.h"
#include "rom/rom_tables.h"

int main(int argc, char** argv) {
  using namespace pellucor;
  if (argc != 2) {
    std::printf("Use: write_soft_patches (image.nes)\n");
    return 2;
  }
  const std::string path = argv[1];
  // readFileBytes gives an unreadable file as empty, which an empty image is too.
  if (!std::ifstream(path, std::ios::binary)) {
    std::printf("Error reading %s\n", path.c_str());
    return 1;
  }
  const sample::Bytes image = sample::readFileBytes(path);
  RomTables tables;
  loadRomTables(image.data(), image.size(), tables);
  applyFixedPatch(tables);
  const sample::Bytes copy = patchedImage(image.data(), image.size(), tables);

  std::vector<std::uint8_t> ips;
  if (!ipsPatch(wholeBytes(image), wholeBytes(copy), ips)) {
    std::printf("The pair lies outside what IPS can say\n");
    return 1;
  }
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string leaf = path.substr(folder.size());
  for (const auto& [extension, patch] :
       {std::pair{kBpsExtension, bpsPatch(wholeBytes(image), wholeBytes(copy))},
        std::pair{kIpsExtension, ips}}) {
    const std::string name = folder + patchFileName(leaf, extension);
    if (!sample::writeFileBytes(name, patch)) {
      std::printf("Error writing %s\n", name.c_str());
      return 1;
    }
    std::printf("Wrote %s\n", name.c_str());
  }
  return 0;
}
