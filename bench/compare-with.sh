#!/usr/bin/env bash
# The engine alone against an earlier commit, side by side on this machine and in this run.
#
#   bench/compare-with.sh [--repetitions N] [--build DIR] [--filter REGEX] REF
#
# Builds the micro-benchmarks of REF (any git ref) in build-base-REF/ at the root of the
# repository (the sources from `git archive`, Release, only the benchmark target) and those of
# the working tree in DIR (default build-perf). Then it runs the ConvertInMemory benchmarks
# (or those matching REGEX) of both, taking turns, N times each (default 5), and prints the median
# throughput of each and their ratio, new over REF: by elapsed time, and by the CPU time of the
# thread that runs the benchmark (Google Benchmark's own figure, which leaves out work done on
# other threads).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
repetitions=5
build=$repo/build-perf
filter=ConvertInMemory
ref=

usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }

while [ $# -gt 0 ]; do
  case $1 in
    --repetitions) repetitions=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "compare-with.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
    *) ref=$1; shift ;;
  esac
done
if [ -z "$ref" ]; then
  usage >&2
  exit 2
fi

commit=$(git -C "$repo" rev-parse --verify "$ref^{commit}")
base=$repo/build-base-${ref//\//-}

# --- Build both --------------------------------------------------------------------------------
configure() {
  local source=$1 dir=$2
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$source" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSONDRIX_BUILD_APP=OFF \
      -DSONDRIX_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$dir" --target sondrix_bench -- -j2 >/dev/null
}

# The sources of REF are unpacked once; a folder from another commit of the same name is redone.
if [ "$(cat "$base/commit" 2>/dev/null)" != "$commit" ]; then
  rm -rf "$base"
  mkdir -p "$base/src"
  git -C "$repo" archive "$commit" | tar -x -C "$base/src"
  echo "$commit" >"$base/commit"
fi
configure "$base/src" "$base/build"
configure "$repo" "$build"

# --- Run, taking turns ---------------------------------------------------------------------------
results=$(mktemp)
trap 'rm -f "$results"' EXIT
runOnce() {
  local which=$1 binary=$2
  # CSV: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,... The rate is per CPU
  # time; per elapsed time it is that times cpu_time / real_time.
  "$binary" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
    awk -F, -v which="$which" '$1 ~ /^"/ && $6 != "" {
      gsub(/"/, "", $1); print which, $1, $6 * $4 / $3, $6 }' >>"$results"
}
for _ in $(seq "$repetitions"); do
  runOnce base "$base/build/bench/sondrix_bench"
  runOnce new "$build/bench/sondrix_bench"
done

echo "Machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1);" \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Base: $ref ($(git -C "$repo" rev-parse --short "$commit")); new: working tree" \
  "($(git -C "$repo" rev-parse --short HEAD)); medians of $repetitions turns each"
printf '%-32s %10s %10s %7s   %10s %10s %7s\n' "" "elapsed:" "" "" "CPU time:" "" ""
printf '%-32s %10s %10s %7s   %10s %10s %7s\n' benchmark "base MB/s" "new MB/s" ratio \
  "base MB/s" "new MB/s" ratio
awk '
  {
    rate[$1 "," $2] = rate[$1 "," $2] " " $3; cpuRate[$1 "," $2] = cpuRate[$1 "," $2] " " $4
    names[$2] = 1
  }
  function median(list,   v, n, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return v[int((n + 1) / 2)]
  }
  END {
    for (name in names) {
      b = median(rate["base," name]) / 1e6; n = median(rate["new," name]) / 1e6
      cb = median(cpuRate["base," name]) / 1e6; cn = median(cpuRate["new," name]) / 1e6
      printf "%-32s %10.0f %10.0f %7.2f   %10.0f %10.0f %7.2f\n", name, b, n, (b > 0 ? n / b : 0),
        cb, cn, (cb > 0 ? cn / cb : 0)
    }
  }' "$results" | sort
