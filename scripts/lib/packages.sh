# Shared by the set-up scripts (sourced, not run): running a command as root, and installing
# Debian packages that are missing.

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

# True when the package is installed.
package_installed() {
  [[ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" == "install ok installed" ]]
}

# install_packages [--with-recommends] PACKAGE...
# Installs the packages of the list that are missing, saying which; installs nothing when all
# are there. Reads the package lists first when there are none yet (a fresh machine) or when
# they do not know a missing package.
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
  local update=no
  if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    update=yes
  else
    for package in "${missing[@]}"; do
      if ! apt-cache show --no-all-versions "$package" >/dev/null 2>&1; then update=yes; fi
    done
  fi
  if [[ "$update" == yes ]]; then
    echo "== packages: reading the package lists (apt-get update)"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update
  fi
  echo "== packages: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y "$recommends" "${missing[@]}"
}
