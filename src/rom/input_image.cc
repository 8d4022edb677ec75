#include "rom/input_image.h"

#include <sys/stat.h>

namespace pellucor {

namespace {

FileId idOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

bool openInputImage(const char* path, InputImage& image) {
  image = InputImage{};
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return false;
  struct stat st {};
  // A directory opens for reading here but every read of it fails.
  if (fstat(fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  image.file = std::move(file);
  image.id = idOf(st);
  return true;
}

bool fileIdOf(const char* path, FileId& id) {
  struct stat st {};
  if (stat(path, &st) != 0) return false;
  id = idOf(st);
  return true;
}

}  // namespace pellucor
