// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "patch/patch_name.h"

namespace pellucor {

std::string patchFileName(std::string_view image_name, std::string_view extension) {
  // As emulators drop the extension: from the last dot on, even one that begins the name.
  const std::size_t dot = image_name.rfind('.');
  std::string name(image_name.substr(0, dot));
  name += extension;
  return name;
}

}  // namespace pellucor
