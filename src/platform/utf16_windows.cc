// SPDX-FileCopyrightText: 2026 The Pellucor authors
// SPDX-License-Identifier: MIT
#include "platform/utf16_windows.h"

#include <windows.h>

#include <climits>
#include <new>

namespace pellucor::windows {

namespace {

// The longest absolute path every Win32 call takes in the plain form: MAX_PATH less room for a
// file name of 8.3 characters, the limit that CreateDirectory sets.
constexpr std::size_t kPlainPathMax = MAX_PATH - 12;

bool startsWith(const std::wstring& text, std::wstring_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The absolute form of `path`, as Windows resolves it: separators made backslashes, "." and ".."
// taken out, relative paths against the working directory.
bool fullPath(const std::wstring& path, std::wstring& full) {
  DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  // The working directory may change between the calls; a second try then fits.
  for (int attempt = 0; attempt < 2 && size != 0; ++attempt) {
    full.assign(size, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (n < size) {
      full.resize(n);
      return n != 0;
    }
    size = n;
  }
  return false;
}

}  // namespace

bool toUtf16(std::string_view text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int length = static_cast<int>(text.size());
  try {
    const int n =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<std::size_t>(n), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                               n) == n;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

std::string toUtf8(std::wstring_view wide) {
  // Unpaired surrogates made '?' first, so that the strict conversion below never fails and a
  // name that cannot be spelled in UTF-8 never turns into the name of some other file.
  std::wstring valid(wide);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    if (isHighSurrogate(valid[i]) && i + 1 < valid.size() && isLowSurrogate(valid[i + 1])) {
      ++i;
    } else if (isHighSurrogate(valid[i]) || isLowSurrogate(valid[i])) {
      valid[i] = L'?';
    }
  }
  if (valid.empty() || valid.size() > static_cast<std::size_t>(INT_MAX)) return std::string();
  const int length = static_cast<int>(valid.size());
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, valid.data(), length, nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string text(static_cast<std::size_t>(n), '\0');
  (void)WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, valid.data(), length, text.data(), n,
                            nullptr, nullptr);
  return text;
}

bool widePath(const char* path, std::wstring& wide) {
  if (!toUtf16(path, wide)) return false;
  // Already in a form without limits, or a device path: as given.
  if (startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return true;
  try {
    std::wstring full;
    // A relative path that is short may still be long once the working directory is before it.
    if (!fullPath(wide, full) || full.size() <= kPlainPathMax) return true;
    if (startsWith(full, L"\\\\.\\") || startsWith(full, L"\\\\?\\")) return true;
    wide = startsWith(full, L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace pellucor::windows
