#!/usr/bin/env bash
# The build without the own coder of NetCDF chunks (-DSONDRIX_OWN_DEFLATE=OFF), every chunk through
# libdeflate: only what the NetCDF tests need, in build-libdeflate/, and those tests run there. The
# default build's suites already run each coder at run time; this keeps the option building.
#   bash .ci/libdeflate-only.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SONDRIX_LIBDEFLATE_BUILD_DIR:-$root/build-libdeflate}

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONDRIX_OWN_DEFLATE=OFF \
      -DSONDRIX_WERROR="$werror" -DSONDRIX_BUILD_APP=OFF -DSONDRIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target engine_tests sondrix-convert sondrix-gensource
cd "$build"
ctest --output-on-failure -j "$(nproc)" -R '^(NetCdf|ChunkPacker|LevelLineReader|netcdf_clients)'
