# SPDX-FileCopyrightText: 2026 The Pellucor authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared by the set-up scripts (sourced, not run): running a command as root, installing Debian
# packages that are missing, and the packages' names that differ between Debian's releases.

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
  if [[ "$(id -u)" == 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "error: '$*' needs root, and sudo is not installed" >&2
    return 1
  fi
}

# The releases checked are Debian 12 and 13 (see scripts/test-fresh). Each names the LLVM of its
# own (14 on Debian 12, 19 on Debian 13) by the same default packages: clang for the fuzzing,
# with libclang-rt-dev for its runtime, and clang-tidy (which brings run-clang-tidy) for the
# static analysis. The scripts call these tools by their names without a version.
# shellcheck disable=SC2034  # used by the scripts that source this file
llvm_packages=(clang libclang-rt-dev clang-tidy)

# True when the package is installed.
package_installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

# install_packages [--with-recommends] PACKAGE...
# Installs the packages of the list that are missing, saying which; installs nothing when all
# are there.
install_packages() {
  local recommends=--no-install-recommends
  if [[ "${1:-}" == --with-recommends ]]; then
    recommends=--install-recommends
    shift
  fi
  if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "note: not a Debian system; make sure these are installed: $*" >&2
    return 0
  fi
  local missing=() package
  for package in "$@"; do
    package_installed "$package" || missing+=("$package")
  done
  if [[ ${#missing[@]} == 0 ]]; then
    echo "== packages: all present ($*)"
    return 0
  fi
  echo "== packages: installing ${missing[*]}"
  # A fresh machine has no package lists yet; lists that have gone stale name files the archive
  # no longer has, which fails the install: then read them anew and try once more.
  if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then update_package_lists; fi
  if ! apt_install "$recommends" "${missing[@]}"; then
    [[ "$package_lists_read" == no ]] || return 1
    update_package_lists
    apt_install "$recommends" "${missing[@]}"
  fi
}

package_lists_read=no
# Another install in progress (an unattended upgrade, a second checkout's set-up) holds apt's
# locks: wait for it rather than fail.
apt_lock_wait=(-o DPkg::Lock::Timeout=900)
update_package_lists() {
  echo "== packages: reading the package lists (apt-get update)"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get "${apt_lock_wait[@]}" update
  package_lists_read=yes
}

apt_install() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get "${apt_lock_wait[@]}" install -y "$@"
}
