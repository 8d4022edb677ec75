// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The patched copy of the input image (patched_image.h's copy), written as a file.
#ifndef PELLUCOR_FILES_OUTPUT_ROM_H_
#define PELLUCOR_FILES_OUTPUT_ROM_H_

#include "files/input_image.h"
#include "platform/output_file.h"
#include "rom/patched_image.h"
#include "rom/rom_tables.h"

namespace pellucor {

// Writes `output_name` as the patched copy of the open `input` image. The file is written as
// writeOutputFile says: whole or not at all, never onto the input itself. kReadFailed when a
// read of the input failed. Reads only `tables`.
OutputStatus writeOutputRom(const InputImage& input, const char* output_name,
                            const RomTables& tables);

// The content of the patched copy, file to file: copies the whole of `from` (read by position,
// from its first byte) to the empty file `to`, then writes the blocks. kReadFailed or
// kWriteFailed when a read or a write failed; `to` then holds an unspecified part of the copy.
OutputStatus writePatchedImage(int from, int to, const RomTables& tables);

}  // namespace pellucor

#endif  // PELLUCOR_FILES_OUTPUT_ROM_H_
