// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The guide to a run's game data as a text file; its text is guide_text.h's.
#ifndef PELLUCOR_FILES_GUIDE_WRITER_H_
#define PELLUCOR_FILES_GUIDE_WRITER_H_

#include "guide/guide_text.h"
#include "platform/file_id.h"
#include "platform/output_file.h"
#include "rom/rom_tables.h"

namespace pellucor {

// Writes the guide for `tables` as the text file `path`, with the platform's line ends, as
// writeOutputFile says: whole or not at all, never onto the input image `input`.
OutputStatus writeGuide(const char* path, const RomTables& tables, const FileId& input);

}  // namespace pellucor

#endif  // PELLUCOR_FILES_GUIDE_WRITER_H_
