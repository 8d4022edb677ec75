// The patched copy of the input image.
#ifndef PELLUCOR_ROM_OUTPUT_ROM_H_
#define PELLUCOR_ROM_OUTPUT_ROM_H_

#include "rom/input_image.h"
#include "rom/output_file.h"
#include "rom/rom_tables.h"

namespace pellucor {

// Writes `output_name` as a byte-for-byte copy of the open `input` image with every block of
// `tables` written over it at its offset, in block map order. A block that lies beyond the
// input's end grows the file, with zeros between the input's end and the block. The file is
// written as writeOutputFile says: whole or not at all, never onto the input itself. Reads only
// `tables`; leaves the input's file position unspecified.
OutputStatus writeOutputRom(const InputImage& input, const char* output_name,
                            const RomTables& tables);

// The content of the patched copy: copies the whole of `from` (read by position, from its first
// byte) to the empty file `to`, then writes every block of `tables` at its offset in block map
// order. False when a read or a write failed; `to` then holds an unspecified part of the copy.
bool writePatchedImage(int from, int to, const RomTables& tables);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_OUTPUT_ROM_H_
