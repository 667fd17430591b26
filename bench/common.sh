# Sourced by the benchmark scripts: their usage text, the tools they time with, and the Release
# tree of the programs they run. Expects `repo` (the repository's root) to be set.

# The script's own header comment, as its --help.
bench_usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }

# The options every benchmark takes: --runs N, --build DIR, --work DIR (into `runs`, `build`,
# `workParent`) and --help. Call with the arguments left; sets `taken` to the words it used, and
# exits with a usage error for an option it does not know.
bench_common_option() {
  case $1 in
    --runs) runs=$2; taken=2 ;;
    --build) build=$2; taken=2 ;;
    --work) workParent=$2; taken=2 ;;
    -h|--help) bench_usage; exit 0 ;;
    *)
      echo "$(basename "$0"): unknown argument $1" >&2
      bench_usage >&2
      exit 2
      ;;
  esac
}

# A new folder under `workParent` as `work`, removed when the script ends.
bench_work_folder() {
  work=$(mktemp -d "$workParent/sondrix-$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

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
