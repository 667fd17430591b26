#!/usr/bin/env bash
# Sets up a Debian 12 machine for Sondrix, builds it, and then runs it, tests it or packages it.
#   bash tools/setup.sh run      install what the programs need, build them, start the program
#   bash tools/setup.sh test     install what is missing, build everything, run every test
#   bash tools/setup.sh package  build the Debian packages sondrix_<version>_<arch>.deb and
#                                python3-sondrix_<version>_<arch>.deb and print their paths,
#                                one a line (in build-pkg/)
#   bash tools/setup.sh test-scalar build the engine, the command line and their tests with the
#                                portable paths alone (no SSE/AVX) and run the tests (in
#                                build-scalar/)
#   bash tools/setup.sh test-windows  cross-build the converter and the suites that build without
#                                NetCDF for 64-bit Windows, run them under wine64, and check that
#                                the Windows converter writes what the Linux one writes
#   bash tools/setup.sh test-arm64  cross-build the engine, the command line and their tests for
#                                aarch64 Linux against Debian's arm64 packages (unpacked into
#                                build-arm64/root), run the tests under qemu-user, and check that
#                                the aarch64 converter writes what the x86-64 one writes
set -euo pipefail

mode=${1:-run}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SONDRIX_BUILD_DIR:-$root/build}

# What the two programs need to build and run.
run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-multimedia-dev
              gstreamer1.0-plugins-base libnetcdf-dev libdeflate-dev qt6-l10n-tools
              qt6-tools-dev qt6-translations-l10n)
# The test suites, benchmarks and the format check; the window's tests need a display and sound.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev clang-format clang-tidy xvfb xauth
               pulseaudio pulseaudio-utils netcdf-bin python3-xarray python3-netcdf4
               python3-pyatspi at-spi2-core dbus-x11 locales imagemagick
               python3-dev python3-pybind11 pybind11-dev python3-pytest python3-pandas
               xdg-utils shared-mime-info libglib2.0-bin desktop-file-utils python3-h5py nco
               libudunits2-0 r-base-core r-cran-ncdf4)
# The package's build and the checks of .ci/package-check.sh.
package_packages=(dpkg-dev file help2man lintian desktop-file-utils appstream man-db
                  bash-completion python3-dev python3-pybind11 pybind11-dev python3-xarray)

# The cross build: compilers and emulator on the host, and the arm64 libraries it links with.
arm64_host_packages=(cmake ninja-build g++ pkg-config g++-aarch64-linux-gnu qemu-user-static
                     libnetcdf-dev libdeflate-dev netcdf-bin)
arm64_packages=(libnetcdf-dev libhdf5-dev libdeflate-dev zlib1g-dev libgtest-dev libgmock-dev
                libc6 libstdc++6 libgcc-s1)
# The C library's headers come with the cross compiler; the commands are not run.
arm64_left_out='^(libc6-dev|linux-libc-dev|libcrypt-dev|libc-dev-bin|libnsl-dev|libtirpc-dev|rpcsvc-proto|icu-devtools|hdf5-helpers|libcurl4-nss-dev|libcurl4-gnutls-dev|libcurl3-nss|nss-plugin-pem)$'

# The Windows cross build: the compilers, wine to run the programs, the sources of GoogleTest to
# build for Windows, and flock for the first run that makes the wine prefix.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 libgtest-dev libgmock-dev
                  util-linux)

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

# Unpacks the arm64 packages and what they depend on into $1 (not installed: Debian's arm64
# netCDF and HDF5 development packages cannot stand beside the host's). The folder is the
# emulated programs' root, so it gets the C library and the loader too.
unpack_arm64_root() {
  local dest=$1 sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64
    $sudo apt-get update -q
  fi
  local names
  names=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
            --no-replaces --no-enhances "${arm64_packages[@]/%/:arm64}" |
          sed -n 's/^\([a-z0-9][^ ]*\):arm64$/\1/p' | sort -u | grep -Ev "$arm64_left_out")
  local wanted
  wanted=$(for n in $names; do
             printf '%s=%s\n' "$n" "$(apt-cache policy "$n:arm64" | sed -n 's/^  Candidate: //p')"
           done)
  [ -f "$dest/.packages" ] && [ "$(cat "$dest/.packages")" = "$wanted" ] && return 0
  echo "Unpacking $(wc -l <<<"$wanted") arm64 packages into $dest"
  local debs=$dest.debs
  rm -rf "$dest" "$debs"
  mkdir -p "$dest" "$debs"
  # apt's download user must be able to write there.
  chmod 777 "$debs"
  (cd "$debs" && apt-get download -q $(sed 's/=.*//; s/$/:arm64/' <<<"$wanted") >/dev/null)
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$dest"; done
  # What the packages' scripts would have made: the hdf5 name that pkg-config looks for.
  ln -sf hdf5-serial.pc "$dest/usr/lib/aarch64-linux-gnu/pkgconfig/hdf5.pc"
  rm -rf "$debs"
  printf '%s\n' "$wanted" >"$dest/.packages"
}

# ncdump's text of NetCDF file $2 in folder $1, without the attributes that hold the time of the
# conversion.
netcdf_text() {
  (cd "$1" && ncdump "$2") | grep -Ev '^[[:space:]]*:(history|date_created|date_modified|date_issued) = '
}

# Converts the examples and generated sources with the aarch64 build in $1 and the x86-64 build
# in $2, and compares: the sheets byte for byte, the NetCDF files by ncdump's text of their
# header and every value, less the time of the conversion (HDF5 lays out bytes of its own, and
# the time differs from one run to the next).
compare_arm64_outputs() {
  local arm=$1 host=$2 work
  work=$(mktemp -d)
  local emulate=(qemu-aarch64-static -L "$arm64_root")
  "$host/tools/gensource/sondrix-gensource" -l 511 -s 3M --seed=7 "$work/gen511.dat"
  "$host/tools/gensource/sondrix-gensource" -l 31 -s 3M --seed=8 --line-ends=mixed "$work/gen31.dat"
  "$host/tools/gensource/sondrix-gensource" -l 511 -s 1M --seed=10 --line-ends=lf \
    --blanks-after-digits "$work/blanks511.dat"
  "$host/tools/gensource/sondrix-gensource" -l 511 --long-line=200000 --seed=9 "$work/long511.dat"
  local sources=("$root"/examples/*.dat "$work"/gen511.dat "$work"/gen31.dat "$work"/blanks511.dat
                 "$work"/long511.dat)
  local failed=0 source name ext
  mkdir -p "$work/arm64" "$work/x86-64"
  for source in "${sources[@]}"; do
    name=$(basename "$source" .dat)
    for ext in txt nc; do
      "${emulate[@]}" "$arm/cli/sondrix-convert" -q -y "$source" "$work/arm64/$name.$ext"
      "$host/cli/sondrix-convert" -q -y "$source" "$work/x86-64/$name.$ext"
    done
    if ! cmp -s "$work/arm64/$name.txt" "$work/x86-64/$name.txt"; then
      echo "The aarch64 sheet of $name differs from the x86-64 one" >&2
      failed=1
    fi
    if ! diff -q <(netcdf_text "$work/arm64" "$name.nc") <(netcdf_text "$work/x86-64" "$name.nc") \
         >/dev/null; then
      echo "The aarch64 NetCDF of $name differs from the x86-64 one" >&2
      failed=1
    fi
  done
  rm -rf "$work"
  [ $failed -eq 0 ] && echo "aarch64 and x86-64 write the same sheets and NetCDF values" \
                       "for ${#sources[@]} sources"
  return $failed
}

# The Windows converter under wine against the Linux one: the same sheets, of the examples and
# generated sources of both layouts, one by one and as a batch of a tree; a source given as its
# own target (by its name and by a second name) refused and left as it was; an existing target
# replaced whole; a killed run's leftover removed, and nothing of the runs' own left behind.
compare_windows_outputs() {
  local windows=$1 host=$2 work
  work=$(mktemp -d)
  local wine=("$root/tools/wine-run.sh" "$windows/cli/sondrix-convert.exe")
  "$host/tools/gensource/sondrix-gensource" -l 511 -s 3M --seed=7 "$work/gen511.dat"
  "$host/tools/gensource/sondrix-gensource" -l 31 -s 3M --seed=8 --line-ends=mixed "$work/gen31.dat"
  "$host/tools/gensource/sondrix-gensource" -l 511 -s 1M --seed=10 --line-ends=lf \
    --blanks-after-digits "$work/blanks511.dat"
  "$host/tools/gensource/sondrix-gensource" -l 511 --long-line=200000 --seed=9 "$work/long511.dat"
  local sources=("$root"/examples/*.dat "$work"/gen511.dat "$work"/gen31.dat "$work"/blanks511.dat
                 "$work"/long511.dat)
  local failed=0 source name
  mkdir -p "$work/windows" "$work/linux" "$work/tree/a/b" "$work/tree-windows" "$work/tree-linux"
  for source in "${sources[@]}"; do
    name=$(basename "$source" .dat)
    "${wine[@]}" -q -y "$source" "$work/windows/$name.txt"
    "$host/cli/sondrix-convert" -q -y "$source" "$work/linux/$name.txt"
    cmp -s "$work/windows/$name.txt" "$work/linux/$name.txt" ||
      { echo "The Windows sheet of $name differs from the Linux one" >&2; failed=1; }
  done
  cp "$work/gen31.dat" "$work/tree/a/x.dat"
  cp "$work/gen511.dat" "$work/tree/a/b/y.dat"
  cp "$root/examples/layout31-example.dat" "$work/tree/z.dat"
  "${wine[@]}" -q -y -r -d "$work/tree-windows" "$work/tree"
  "$host/cli/sondrix-convert" -q -y -r -d "$work/tree-linux" "$work/tree"
  diff -r -q "$work/tree-windows" "$work/tree-linux" >/dev/null ||
    { echo "The Windows batch of a tree differs from the Linux one" >&2; failed=1; }

  cp "$work/gen31.dat" "$work/self.dat"
  ln "$work/self.dat" "$work/self-link.dat"
  local target status
  for target in self.dat self-link.dat; do
    status=0
    "${wine[@]}" -q -y "$work/self.dat" "$work/$target" 2>/dev/null || status=$?
    [ $status -eq 3 ] && cmp -s "$work/gen31.dat" "$work/$target" ||
      { echo "The Windows converter wrote its source as $target (status $status)" >&2; failed=1; }
  done
  cp "$work/linux/layout511-example.txt" "$work/replaced.txt"
  printf 'Cruise\tStation\tType\t' >"$work/.replaced.txt.sondrix-AbC123.part"
  "${wine[@]}" -q -y "$work/gen31.dat" "$work/replaced.txt"
  cmp -s "$work/replaced.txt" "$work/linux/gen31.txt" ||
    { echo "The Windows converter did not replace an existing target" >&2; failed=1; }
  # Without NetCDF, a NetCDF target is a usage error, asked for by name or by extension.
  for target in "--to=netcdf $work/asked.nc" "$work/named.nc"; do
    status=0
    # shellcheck disable=SC2086 # the option and the target, split
    "${wine[@]}" -q -y "$work/gen31.dat" $target 2>/dev/null || status=$?
    [ $status -eq 64 ] && [ ! -e "$work/asked.nc" ] && [ ! -e "$work/named.nc" ] ||
      { echo "The Windows converter took a NetCDF target ($target: status $status)" >&2; failed=1; }
  done
  if [ -n "$(find "$work" -name '*.sondrix-*.part' -print -quit)" ]; then
    echo "The Windows converter left temporary files behind:" >&2
    find "$work" -name '*.sondrix-*.part' >&2
    failed=1
  fi
  rm -rf "$work"
  [ $failed -eq 0 ] && echo "Windows and Linux write the same sheets for ${#sources[@]} sources" \
                       "and a tree; sources and leftovers kept and removed alike"
  return $failed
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
    "$root/tools/check-function-size.sh" "$build"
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
  test-scalar)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    build=${SONDRIX_SCALAR_BUILD_DIR:-$root/build-scalar}
    configure -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDRIX_VECTOR_CODE=OFF -DSONDRIX_BUILD_APP=OFF \
              -DSONDRIX_BUILD_TESTS=ON -DSONDRIX_BUILD_BENCH=OFF -DSONDRIX_MAN_PAGES=OFF
    cmake --build "$build" -j "$(nproc)"
    cd "$build"
    ctest --output-on-failure -j "$(nproc)"
    ;;
  test-arm64)
    install_missing "${arm64_host_packages[@]}"
    build=${SONDRIX_ARM64_BUILD_DIR:-$root/build-arm64}
    arm64_root=${SONDRIX_ARM64_ROOT:-$build/root}
    unpack_arm64_root "$arm64_root"
    # The engine, the command line and their tests: no window, no Python module.
    configure -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
              -DSONDRIX_ARM64_ROOT="$arm64_root" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
              -DSONDRIX_BUILD_APP=OFF -DSONDRIX_BUILD_TESTS=ON -DSONDRIX_BUILD_BENCH=OFF \
              -DSONDRIX_MAN_PAGES=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Python=ON
    cmake --build "$build" -j "$(nproc)"
    (cd "$build" && ctest --output-on-failure -j "$(nproc)")
    # The x86-64 converter to compare with, built on its own.
    host=$build/x86-64
    cmake -S "$root" -B "$host" -G Ninja -DSONDRIX_WERROR="$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DSONDRIX_BUILD_APP=OFF -DSONDRIX_BUILD_TESTS=OFF -DSONDRIX_BUILD_BENCH=OFF \
          -DSONDRIX_MAN_PAGES=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Python=ON >/dev/null
    cmake --build "$host" -j "$(nproc)" --target sondrix-convert sondrix-gensource
    compare_arm64_outputs "$build" "$host"
    ;;
  test-windows)
    install_missing "${windows_packages[@]}"
    build=${SONDRIX_WINDOWS_BUILD_DIR:-$root/build-windows}
    configure -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake" \
              -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDRIX_NETCDF=OFF -DSONDRIX_BUILD_APP=OFF \
              -DSONDRIX_BUILD_TESTS=ON -DSONDRIX_BUILD_BENCH=OFF -DSONDRIX_MAN_PAGES=OFF
    # The converter, the generator and the suites that build there, nothing else.
    cmake --build "$build" -j "$(nproc)" --target sondrix-convert sondrix-gensource \
          engine_tests portable_engine_tests portable_reports_tests portable_cli_tests
    export SONDRIX_WINEPREFIX=$build/wineprefix
    (cd "$build" && ctest --output-on-failure -j "$(nproc)")
    # The Linux converter and generator to compare with, built on their own.
    host=$build/x86-64
    cmake -S "$root" -B "$host" -G Ninja -DSONDRIX_WERROR="$werror" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DSONDRIX_NETCDF=OFF -DSONDRIX_BUILD_APP=OFF -DSONDRIX_BUILD_TESTS=OFF \
          -DSONDRIX_BUILD_BENCH=OFF -DSONDRIX_MAN_PAGES=OFF >/dev/null
    cmake --build "$host" -j "$(nproc)" --target sondrix-convert sondrix-gensource
    failed=0
    compare_windows_outputs "$build" "$host" || failed=1
    work=$(mktemp -d)
    "$host/tools/gensource/sondrix-gensource" -l 31 -s 1M --seed=8 --line-ends=mixed "$work/linux.dat"
    "$root/tools/wine-run.sh" "$build/tools/gensource/sondrix-gensource.exe" -l 31 -s 1M --seed=8 \
      --line-ends=mixed "$work/windows.dat"
    "$root/tools/wine-run.sh" "$build/tools/gensource/sondrix-gensource.exe" -l 31 -s 1M --seed=8 \
      --line-ends=mixed - >"$work/stdout.dat"
    for made in windows stdout; do
      cmp -s "$work/linux.dat" "$work/$made.dat" ||
        { echo "The Windows generator's $made bytes differ from the Linux one's" >&2; failed=1; }
    done
    rm -rf "$work"
    [ $failed -eq 0 ] && echo "The Windows generator writes the Linux one's bytes"
    exit $failed
    ;;
  *)
    echo "usage: bash tools/setup.sh run|test|test-scalar|test-arm64|test-windows|package" >&2
    exit 64
    ;;
esac
