#include "rom/input_image.h"

#include "rom/platform.h"

namespace pellucor {

bool openInputImage(const char* path, InputImage& image) {
  image = InputImage{};
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return false;
  FileId id;
  bool is_directory = false;
  // A directory may open for reading, but every read of it fails.
  if (!platform::describeOpenFile(fileno(file.get()), id, is_directory) || is_directory) {
    return false;
  }
  image.file = std::move(file);
  image.id = id;
  return true;
}

}  // namespace pellucor
