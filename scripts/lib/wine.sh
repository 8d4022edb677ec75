# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared by the scripts that run Windows programs (sourced, not run): Wine with a prefix of its
# own under build/wine, made on first use, no prompts to install Mono or Gecko, no menu entries,
# no crash debugger writing into the programs' output; the same for Wine 8 (Debian 12) and
# Wine 10 (Debian 13).
#
#   start_wine ROOT    sets Wine up under ROOT/build/wine and starts one Wine server, stopped
#                      again when the calling script exits

stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
}

start_wine() {
  local scratch="$1/build/wine"
  export WINEPREFIX="$scratch/prefix"
  # Wine 10's server aborts (free(): invalid pointer) whenever TMPDIR is set, to any folder,
  # /tmp too; the programs under Wine take their temporary folder from the prefix anyway.
  unset TMPDIR
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winedbg.exe=d"
  export LANG=C.UTF-8
  # One Wine server for the whole run, started (and the prefix made) before any program, so that
  # none pays for it and nothing waits on a server holding its pipes.
  trap stop_wine EXIT
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1  # makes the prefix the first time
}
