// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The input image, open for the run, and the reads the run makes of it.
#ifndef PELLUCOR_FILES_INPUT_IMAGE_H_
#define PELLUCOR_FILES_INPUT_IMAGE_H_

#include <cstdint>

#include "platform/file_id.h"
#include "rom/image_check.h"
#include "rom/rom_tables.h"

namespace pellucor {

// The input image as the run holds it: an ordinary file, open for reading in binary mode.
// Closed when the value goes.
struct InputImage {
  InputImage() = default;
  ~InputImage();
  InputImage(const InputImage&) = delete;
  InputImage& operator=(const InputImage&) = delete;
  void close();

  int fd = -1;
  FileId id;
  std::uint64_t size = 0;  // its length when it was opened
};

// Opens `path` for reading in binary mode into `image` (which must not be open yet). Returns
// false, leaving `image` closed, when the file cannot be opened or is not an ordinary file: a
// directory, a FIFO, a device or a socket holds no image to read. Never waits for a writer or a
// device.
bool openInputImage(const char* path, InputImage& image);

// Fills the blocks of `tables` (all zero) from the open image, each block read by its position.
// False when a read of the image fails (an error, not its end); `tables` is then unspecified.
bool loadRomTables(const InputImage& image, RomTables& tables);

// What the open image's first bytes and its length as read say about whether it is the game's
// image: a length short of the game data is what the reads find, not what the system said at
// open. False when a read of the image fails.
bool checkImage(const InputImage& image, ImageCheck& check);

}  // namespace pellucor

#endif  // PELLUCOR_FILES_INPUT_IMAGE_H_
