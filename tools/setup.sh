#!/usr/bin/env bash
# Sets up a Debian 12 machine for Sondrix, builds it, and then runs it, tests it or packages it.
#   bash tools/setup.sh run      install what the programs need, build them, start the program
#   bash tools/setup.sh test     install what is missing, build everything, run every test
#   bash tools/setup.sh package  build the Debian packages sondrix_<version>_<arch>.deb and
#                                python3-sondrix_<version>_<arch>.deb and print their paths,
#                                one a line (in build-pkg/)
set -euo pipefail

mode=${1:-run}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SONDRIX_BUILD_DIR:-$root/build}

# What the two programs need to build and run.
run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev
              gstreamer1.0-plugins-base libnetcdf-dev libdeflate-dev qt6-l10n-tools
              qt6-tools-dev qt6-translations-l10n)
# The test suites, benchmarks and the format check; the window's tests need a display and sound.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev clang-format xvfb xauth
               pulseaudio pulseaudio-utils netcdf-bin python3-xarray python3-netcdf4
               python3-pyatspi at-spi2-core dbus-x11 locales imagemagick
               python3-dev python3-pybind11 pybind11-dev python3-pytest python3-pandas
               python3-h5py nco)
# The package's build and the checks of .ci/package-check.sh.
package_packages=(dpkg-dev file help2man lintian desktop-file-utils appstream man-db
                  bash-completion python3-dev python3-pybind11 pybind11-dev python3-xarray)

install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

configure() {
  cmake -S "$root" -B "$build" -G Ninja -DSONDRIX_WERROR="$werror" "$@" >/dev/null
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

case "$mode" in
  run)
    install_missing "${run_packages[@]}"
    configure -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDRIX_BUILD_TESTS=OFF -DSONDRIX_BUILD_BENCH=OFF
    cmake --build "$build" -j "$(nproc)" --target sondrix sondrix-convert
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      exec "$build/app/sondrix"
    fi
    echo "No display: converting the example source with the command-line converter instead."
    "$build/cli/sondrix-convert" -y "$root/examples/cruise-0042.dat" "$build/cruise-0042.txt"
    echo "Wrote $build/cruise-0042.txt"
    ;;
  test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    configure -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDRIX_BUILD_TESTS=ON -DSONDRIX_BUILD_BENCH=ON
    cmake --build "$build" -j "$(nproc)"
    check_format
    cd "$build"
    # A private PulseAudio null sink, so that the window's sound tests hear their cues.
    "$root/tools/with-test-audio.sh" ctest --output-on-failure -j "$(nproc)"
    ;;
  package)
    install_missing "${run_packages[@]}" "${package_packages[@]}"
    build=${SONDRIX_PACKAGE_BUILD_DIR:-$root/build-pkg}
    # Debian's own build flags (hardening included), taken where the source is, as its package
    # tools take them.
    cd "$root"
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    # The manual pages carry the date of the last commit rather than of the build.
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
    export SOURCE_DATE_EPOCH
    configure -DCMAKE_BUILD_TYPE=Release -DSONDRIX_BUILD_TESTS=OFF -DSONDRIX_BUILD_BENCH=OFF \
              -DSONDRIX_MAN_PAGES=ON \
              -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
              -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
              -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
    cmake --build "$build" -j "$(nproc)"
    report=$(cd "$build" && cpack -G DEB)
    debs=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$report")
    if [ -z "$debs" ]; then
      echo "$report" >&2
      echo "cpack made no package" >&2
      exit 1
    fi
    # The programs' package first, then the Python module's.
    for name in sondrix python3-sondrix; do
      grep "/${name}_[^/]*\.deb\$" <<<"$debs" || true
    done
    ;;
  *)
    echo "usage: bash tools/setup.sh run|test|package" >&2
    exit 64
    ;;
esac
