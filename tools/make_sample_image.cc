// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Writes a synthetic image of the game's length, to try the tool on without a ROM:
//   make_sample_image sample.nes
#include <cstdio>

#include "image_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("Use: make_sample_image (output.nes)\n");
    return 2;
  }
  if (!pellucor::sample::writeFileBytes(argv[1], pellucor::sample::sampleImage())) {
    std::printf("Error writing %s\n", argv[1]);
    return 1;
  }
  std::printf("Wrote %s\n", argv[1]);
  return 0;
}
