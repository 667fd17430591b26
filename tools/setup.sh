#!/usr/bin/env bash
# Sets up a Debian 12 machine for Sondrix, builds it, and then runs it or tests it.
#   bash tools/setup.sh run    install what is missing, build, start the program
#   bash tools/setup.sh test   install what is missing, build, run every test
set -euo pipefail

mode=${1:-run}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SONDRIX_BUILD_DIR:-$root/build}

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang-format xvfb xauth gstreamer1.0-plugins-base)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

configure_and_build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSONDRIX_WERROR="$werror" >/dev/null
  cmake --build "$build" -j "$(nproc)"
}

check_format() {
  local bad=()
  while IFS= read -r f; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done < <(cd "$root" && git ls-files '*.cpp' '*.h' | sed "s|^|$root/|")
  if [ ${#bad[@]} -gt 0 ]; then
    echo "Not clang-formatted (run clang-format -i on them):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    return 1
  fi
  echo "Formatting: all sources follow .clang-format"
}

install_missing
configure_and_build

case "$mode" in
  run)
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec "$build/app/sondrix"
    fi
    echo "No display: converting the example source with the command-line converter instead."
    "$build/cli/sondrix-convert" -y "$root/examples/cruise-0042.dat" "$build/cruise-0042.txt"
    echo "Wrote $build/cruise-0042.txt"
    ;;
  test)
    check_format
    cd "$build"
    ctest --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: bash tools/setup.sh run|test" >&2
    exit 64
    ;;
esac
