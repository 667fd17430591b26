#!/usr/bin/env bash
# Builds the engine, the command line and their tests (not the window) with clang 14, 15 and 16
# on libstdc++, and with clang 16 on libc++ 16, warnings as errors, and runs their tests. The
# libc++ build gets a googletest of its own, built from Debian's sources.
#   bash tools/build-with-clang.sh [folder]   (default: build-clang/ at the repository's root;
#                                              JOBS=N for N parallel jobs, default all processors)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build-clang}
packages=(clang-14 clang-15 clang-16 libc++-16-dev libc++abi-16-dev googletest)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

jobs=${JOBS:-$(nproc)}
# One build: its folder name, the clang version, extra compiler flags, a googletest prefix.
build() {
  local name=$1 version=$2 flags=$3 prefix=${4:-}
  echo "== $name"
  CC=clang-$version CXX=clang++-$version CXXFLAGS="$flags" LDFLAGS="$flags" \
    cmake -S "$root" -B "$out/$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSONDRIX_BUILD_APP=OFF -DSONDRIX_BUILD_TESTS=ON -DSONDRIX_BUILD_BENCH=OFF \
    -DSONDRIX_WERROR=ON ${prefix:+-DCMAKE_PREFIX_PATH="$prefix"} >/dev/null
  cmake --build "$out/$name" -j "$jobs"
  (cd "$out/$name" && "$root/tools/with-test-audio.sh" ctest --output-on-failure -j "$jobs")
}

for version in 14 15 16; do
  build "clang-$version" "$version" ""
done

gtest=$out/googletest-libc++
if [ ! -f "$gtest/lib/libgtest.a" ]; then
  CC=clang-16 CXX=clang++-16 CXXFLAGS=-stdlib=libc++ LDFLAGS=-stdlib=libc++ \
    cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$out/googletest-build" -j "$jobs"
  cmake --install "$out/googletest-build" >/dev/null
fi
build "clang-16-libc++" 16 "-stdlib=libc++" "$gtest"
