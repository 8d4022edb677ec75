# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared by scripts/release, scripts/package-tests and bench/run (sourced, not run): the Linux
# tool as the packages ship it.
#
#   packaged_binary BUILD FILE   copies BUILD/pellucor (BUILD: a release preset's build folder)
#                                to FILE, stripped as in the packages, with the strip and objcopy
#                                of the toolchain that BUILD names

packaged_binary() {
  local build="$1" file="$2" strip objcopy
  strip="$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")"
  objcopy="$(sed -n 's/^CMAKE_OBJCOPY:FILEPATH=//p' "$build/CMakeCache.txt")"
  if [[ ! -x "$strip" || ! -x "$objcopy" ]]; then
    echo "error: no strip or objcopy in ${build}/CMakeCache.txt" >&2
    return 1
  fi
  cp -- "$build/pellucor" "$file"
  "$strip" -- "$file"
  # What Debian's own packages leave out too: the compiler's version notes.
  "$objcopy" --remove-section=.comment --remove-section=.note "$file"
}
