// The input image as the run holds it: open for reading in binary mode from start to end.
#ifndef PELLUCOR_ROM_INPUT_IMAGE_H_
#define PELLUCOR_ROM_INPUT_IMAGE_H_

#include <cstdint>
#include <cstdio>
#include <memory>

namespace pellucor {

// The identity of a file on disk: two paths name one file exactly when their ids are equal.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileId& a, const FileId& b) {
    return a.device == b.device && a.inode == b.inode;
  }
};

struct FileCloser {
  // Only files opened for reading are closed here, so the close has nothing to report.
  void operator()(std::FILE* f) const { (void)std::fclose(f); }
};

struct InputImage {
  std::unique_ptr<std::FILE, FileCloser> file;
  FileId id;
};

// Opens `path` for reading in binary mode into `image`. Returns false, leaving `image` closed,
// when the file cannot be opened or is a directory (which holds no image to read).
bool openInputImage(const char* path, InputImage& image);

// The identity of the file at `path`, following symbolic links. False when nothing is there.
bool fileIdOf(const char* path, FileId& id);

}  // namespace pellucor

#endif  // PELLUCOR_ROM_INPUT_IMAGE_H_
