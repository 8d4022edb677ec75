// Writing one output file so that it is either complete or not there at all.
#ifndef PELLUCOR_ROM_OUTPUT_FILE_H_
#define PELLUCOR_ROM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>

#include "rom/input_image.h"

namespace pellucor {

enum class OutputStatus {
  kWritten,
  kOpenFailed,   // the file could not be created, or its name must not be written
  kWriteFailed,  // a write, the close or the rename failed
};

// Writes the file `name` through `fill`, which receives a descriptor of a new, empty temporary
// file (open for reading and writing) and returns false if any of its writes failed.
//
// The temporary file is created beside `name`, with the permissions of an ordinary new file
// (0666 less the umask), and renamed onto `name` only once `fill` and the close succeeded. On any
// failure it is removed and whatever was at `name` is left exactly as it was.
//
// kOpenFailed, with nothing written, when `name` is the file `input` (by identity: the same path,
// a hard link or a symbolic link to it), when it is held by a directory or by a file the user may
// not write, or when the temporary file cannot be created. A symbolic link at `name` is replaced,
// never followed.
OutputStatus writeOutputFile(const char* name, const FileId& input,
                             const std::function<bool(int fd)>& fill);

// Writes all `size` bytes at the descriptor's position, resuming after short writes.
bool writeAll(int fd, const void* data, std::size_t size);

// Writes all `size` bytes at `offset`, growing the file (with zeros in between) if needed. The
// descriptor's position afterwards is unspecified.
bool writeAllAt(int fd, std::uint64_t offset, const void* data, std::size_t size);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_OUTPUT_FILE_H_
