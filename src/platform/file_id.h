// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The identity of a file on disk, as the platform layer tells it.
#ifndef PELLUCOR_PLATFORM_FILE_ID_H_
#define PELLUCOR_PLATFORM_FILE_ID_H_

#include <cstdint>

namespace pellucor {

// Two paths name one file exactly when their ids are equal.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileId& a, const FileId& b) {
    return a.device == b.device && a.inode == b.inode;
  }
};

}  // namespace pellucor

#endif  // PELLUCOR_PLATFORM_FILE_ID_H_
