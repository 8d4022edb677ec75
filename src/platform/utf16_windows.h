// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
// Text and paths between the tool's UTF-8 and the UTF-16 of the Windows calls. Windows only.
#ifndef PELLUCOR_PLATFORM_UTF16_WINDOWS_H_
#define PELLUCOR_PLATFORM_UTF16_WINDOWS_H_

#include <string>
#include <string_view>

namespace pellucor::windows {

// The UTF-16 form of UTF-8 `text` into `wide`. False, with `wide` unspecified, when `text` is
// not valid UTF-8 (no file has such a name) or memory ran out.
bool toUtf16(std::string_view text, std::wstring& wide);

// The UTF-8 form of UTF-16 `wide`. A unit of a surrogate pair left unpaired, which has no UTF-8
// form, becomes '?', a character no Windows file name holds. Throws std::bad_alloc.
std::string toUtf8(std::wstring_view wide);

// The UTF-16 path for the wide file calls that names what the UTF-8 `path` names, relative paths
// against the working directory. A path whose absolute form is too long for the plain Win32
// form is given as that absolute form with the \\?\ prefix (\\?\UNC\ for a network path), which
// has no length limit; any other path, a device name such as NUL among them, stays as it is.
// False when `path` is not valid UTF-8 or memory ran out.
bool widePath(const char* path, std::wstring& wide);

}  // namespace pellucor::windows

#endif  // PELLUCOR_PLATFORM_UTF16_WINDOWS_H_
