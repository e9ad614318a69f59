# shellcheck shell=bash
# Sourced by the build scripts: makes sure the Debian packages that building
# and testing kestrove need are installed.
build_packages=(cmake g++ make)
# promtool (in prometheus) and prometheus-node-exporter check the metrics
# file and the alert rules.
test_packages=(libgtest-dev faketime tmux strace prometheus
  prometheus-node-exporter)
# Only scripts/windows-check: the cross compiler, GoogleTest's sources for
# it, Wine to run what it builds, groff for the manual in the ZIP, unzip to
# look into it, and the locale sources that a UTF-8 code page under Wine
# is compiled from.
windows_packages=(g++-mingw-w64-x86-64-posix googletest wine64 wine groff-base
  unzip locales)

# Installs whichever of the named packages are missing; without arguments,
# what building and testing need.
ensure_packages() {
  local -a missing=()
  local package
  [ $# -gt 0 ] || set -- "${build_packages[@]}" "${test_packages[@]}"
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Please install these Debian packages first: ${missing[*]}" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq "${missing[@]}"
}

# Runs apt-get quietly. It waits a while for a lock that another apt or
# dpkg holds (an unattended upgrade, say), and when that one is still busy
# says so plainly instead of leaving apt's own message to be decoded.
apt_get() {
  local errors
  errors=$(mktemp)
  if DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@" \
    >/dev/null 2>"$errors"; then
    rm -f "$errors"
    return 0
  fi
  if grep -qi 'lock' "$errors"; then
    echo "apt is busy: another apt-get, dpkg or unattended upgrade has held" \
      "its lock for two minutes. Run this again when it has finished." >&2
  else
    cat "$errors" >&2
  fi
  rm -f "$errors"
  exit 1
}

# Configures and builds into $1 (default build) for development: warnings
# are errors, KESTROVE_SANITIZE=ON adds the sanitizers and KESTROVE_BUILD_TYPE
# sets the build type (default RelWithDebInfo). Further arguments go to
# cmake's configure step.
build_kestrove() {
  local build_dir=${1:-build}
  shift || true
  cmake -S . -B "$build_dir" -DKESTROVE_WERROR=ON \
    -DCMAKE_BUILD_TYPE="${KESTROVE_BUILD_TYPE:-RelWithDebInfo}" \
    -DKESTROVE_SANITIZE="${KESTROVE_SANITIZE:-OFF}" "$@" >/dev/null
  cmake --build "$build_dir" -j "$(nproc)"
}
