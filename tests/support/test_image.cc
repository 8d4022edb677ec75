// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "test_image.h"

#include <string>

#include "files/input_image.h"
#include "temp_dir.h"

namespace pellucor::test {

Bytes withPatch(Bytes image) {
  for (std::size_t i = 0; i < kPatch.size() && kPatchedEnemyAt + i < image.size(); ++i) {
    image[kPatchedEnemyAt + i] = kPatch[i];
  }
  return image;
}

bool loadFromBytes(const Bytes& image, RomTables& tables) {
  // A file on disk, so the load meets the end of the file as it does in the tool.
  const TempDir dir;
  const std::string path = dir.file("image.nes");
  InputImage input;
  return writeFileBytes(path, image) && openInputImage(path.c_str(), input) &&
         loadRomTables(input, tables);
}

}  // namespace pellucor::test
