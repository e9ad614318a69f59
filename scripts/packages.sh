# Sourced by the build scripts: makes sure the Debian packages that building
# and testing kestrove need are installed.
required_packages="cmake g++ make libgtest-dev faketime tmux"

ensure_packages() {
  local missing="" package
  for package in $required_packages "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  else
    echo "Please install these Debian packages first:$missing" >&2
    echo "  sudo apt-get install$missing" >&2
    exit 1
  fi
}

# Configures and builds into $1 (default build), with the sanitizers when
# KESTROVE_SANITIZE=ON.
build_kestrove() {
  local build_dir=${1:-build}
  cmake -S . -B "$build_dir" -DKESTROVE_SANITIZE="${KESTROVE_SANITIZE:-OFF}" >/dev/null
  cmake --build "$build_dir" -j "$(nproc)"
}
