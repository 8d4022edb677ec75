// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// The names a patch is saved under, beside the image it is for.
#ifndef PELLUCOR_PATCH_PATCH_NAME_H_
#define PELLUCOR_PATCH_PATCH_NAME_H_

#include <string>
#include <string_view>

namespace pellucor {

// The name of the patch with `extension` (".bps") for the image file named `image_name`, where
// emulators look for it: the image's name less its last extension, then `extension`.
// "My Game (USA).nes" gives "My Game (USA).bps", "cartridge" gives "cartridge.bps".
std::string patchFileName(std::string_view image_name, std::string_view extension);

}  // namespace pellucor

#endif  // PELLUCOR_PATCH_PATCH_NAME_H_
