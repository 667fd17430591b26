# Sourced by the benchmark scripts: their usage text, the tools they time with, and the Release
# tree of the programs they run. Expects `repo` (the repository's root) to be set.

# The script's own header comment, as its --help.
bench_usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }

# Exits when one of the tools is not there.
bench_require() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$(basename "$0"): $tool is missing (apt-get install time util-linux)" >&2
      exit 1
    fi
  done
}

# Configures BUILD as a Release tree if it is none, builds sondrix-convert, sondrix-gensource and
# any further targets given, and sets `convert`, `gensource` and `buildType`.
bench_build_programs() {
  local build=$1
  shift
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONDRIX_BUILD_APP=OFF \
      >/dev/null
  fi
  cmake --build "$build" --target sondrix-convert sondrix-gensource "$@" -- -j2 >/dev/null
  convert=$build/cli/sondrix-convert
  gensource=$build/tools/gensource/sondrix-gensource
  buildType=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
}
