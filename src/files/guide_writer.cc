// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "files/guide_writer.h"

#include <string>

#include "platform/platform.h"

namespace pellucor {

// Builds the whole guide in memory once writeOutputFile calls back with a descriptor, then hands
// it to writeAll in one piece; a failed write comes back as kWriteFailed.
OutputStatus writeGuide(const char* path, const RomTables& tables, const FileId& input) {
  return writeOutputFile(path, input, [&](int fd) {
    const std::string text = guideText(tables, platform::kTextFileLineEnd);
    return writeAll(fd, text.data(), text.size()) ? OutputStatus::kWritten
                                                  : OutputStatus::kWriteFailed;
  });
}

}  // namespace pellucor
