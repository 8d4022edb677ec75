// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "run/output_names.h"

namespace pellucor {

std::string buildOutputName(std::int32_t seed) {
  return "Kestrova_" + std::to_string(seed) + ".nes";
}

std::string buildOutputGuideName(const std::string& output_rom_name) {
  return output_rom_name + ".txt";
}

}  // namespace pellucor
