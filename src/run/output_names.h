// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The names of a run's three output files.
#ifndef PELLUCOR_RUN_OUTPUT_NAMES_H_
#define PELLUCOR_RUN_OUTPUT_NAMES_H_

#include <cstdint>
#include <string>

namespace pellucor {

// The name of the guide to the data as read from the input image.
inline constexpr const char* kOriginalGuideFileName = "original_guide.txt";

// "Kestrova_<seed>.nes".
std::string buildOutputName(std::int32_t seed);

// The name of the guide to the patched data: the output ROM name with ".txt" appended.
std::string buildOutputGuideName(const std::string& output_rom_name);

}  // namespace pellucor

#endif  // PELLUCOR_RUN_OUTPUT_NAMES_H_
